/*
 * Turns window calls into text entries in one process-wide log, so a test can compare their order
 * and content. Calls that carry a title go through Note, which also stores the appearance and its
 * text. The log outlives the backends and grows until Clear.
 */
#include "support/RecordingBackend.h"

namespace {

class CRecordingBackend final : public IWindowBackend {
 public:
  explicit CRecordingBackend(bool bDrawn) : m_bDrawn(bDrawn) {}
  bool Create(IWindowEvents*, const TitleAppearance& title, const char* version) override {
    Note("create", &title);
    // Extends the entry Note has just pushed: version "1.0" gives "create 1.0".
    RecordingLog().events.back() += std::string(" ") + version;
    return true;
  }
  bool Destroy() override {
    RecordingLog().events.push_back("destroy");
    return true;
  }
  void InvalidateTitle(const TitleAppearance& title) override { Note("invalidate", &title); }
  void RepaintTitleNow(const TitleAppearance& title) override { Note("repaint-title", &title); }
  void SetVersionText(const char* text) override { RecordingLog().events.push_back(std::string("version ") + text); }
  void AppendLine(const char* line, size_t length) override {
    // Takes exactly 'length' bytes, so the line needs no terminating NUL.
    RecordingLog().events.push_back("append " + std::string(line, length));
  }
  void DeleteLine(int32_t index) override { RecordingLog().events.push_back("delete " + std::to_string(index)); }
  void SelectLine(int32_t index) override { RecordingLog().events.push_back("select " + std::to_string(index)); }
  void RepaintListNow() override { RecordingLog().events.push_back("repaint-list"); }
  void ShowMessageBox(const char* text) override { RecordingLog().events.push_back(std::string("message ") + text); }
  bool IsDrawnOnScreen() const override { return m_bDrawn; }

 private:
  // Read only by IsDrawnOnScreen; the recording is the same for both values.
  bool m_bDrawn;

  static void Note(const char* what, const TitleAppearance* title) {
    CRecordingLog& log = RecordingLog();
    log.events.push_back(what);
    log.titles.push_back(*title);
    // Copies the characters, so the entry does not depend on the title's buffer later.
    log.titleTexts.emplace_back(title->pszText, title->nTextLength);
  }
};

}  // namespace

int CRecordingLog::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& e : events) {
    // "append" counts "append a" and "append b" but not "delete 0"; an empty prefix counts every
    // event.
    if (e.compare(0, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

CRecordingLog& RecordingLog() {
  static CRecordingLog log;
  return log;
}

std::unique_ptr<IWindowBackend> MakeRecordingBackend() { return std::make_unique<CRecordingBackend>(true); }
std::unique_ptr<IWindowBackend> MakeUndrawnRecordingBackend() { return std::make_unique<CRecordingBackend>(false); }
