// CreateHeadlessBackend: a window backend that draws nothing and sends message boxes to stderr.
#include <cstdio>

#include "ui/WindowBackends.h"

namespace {

class CHeadlessBackend final : public IWindowBackend {
 public:
  bool Create(IWindowEvents*, const TitleAppearance&, const char*) override {
    m_bOpen = true;
    return true;
  }
  bool Destroy() override {
    // Read before it is cleared, so a second Destroy, or one without Create, returns false.
    const bool wasOpen = m_bOpen;
    m_bOpen = false;
    return wasOpen;
  }
  void InvalidateTitle(const TitleAppearance&) override {}
  void RepaintTitleNow(const TitleAppearance&) override {}
  void SetVersionText(const char*) override {}
  void AppendLine(const char*, size_t) override {}
  void DeleteLine(int32_t) override {}
  void SelectLine(int32_t) override {}
  void RepaintListNow() override {}
  void ShowMessageBox(const char* pszText) override {
    // Printing through "%s" keeps percent signs in the message from being read as a format.
    std::fprintf(stderr, "%s\n", pszText);
  }
  bool IsDrawnOnScreen() const override { return false; }

 private:
  bool m_bOpen = false;
};

}  // namespace

std::unique_ptr<IWindowBackend> CreateHeadlessBackend() { return std::make_unique<CHeadlessBackend>(); }
