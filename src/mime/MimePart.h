// A body part: its header, its decoded content, and its child parts.
//
// Load parses a whole entity: the header, the content decoded as its
// Content-Transfer-Encoding says, and, for a multipart entity, each body
// part between the delimiter lines "--boundary", recursively. For a
// multipart part the content is the preamble; the epilogue after the
// closing delimiter is not kept.
//
// Load never gives up on a damaged message: it keeps what it can read and
// notes each defect it met (MimeDefect.h) on the part where it met it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/MimeDefect.h"
#include "mime/MimeFieldList.h"

class CMimePart : public CMimeFieldList {
 public:
  // Parts nested deeper than this are kept as plain content and not split,
  // so a crafted message cannot exhaust the stack.
  static constexpr int32_t kMaxNestingDepth = 64;
  // The most parts one Load splits a message into, at every level together:
  // each costs a few hundred bytes besides its text, so a message of tiny
  // parts cannot make its tree many times its own size.
  static constexpr int32_t kMaxParts = 10000;

  CMimePart() = default;
  ~CMimePart() override;
  CMimePart(const CMimePart&) = delete;
  CMimePart& operator=(const CMimePart&) = delete;

  // Deletes the children, frees the content, removes the fields and the
  // defects.
  void Clear() override;
  // Bytes consumed; 0 when the header cannot be read; -1 when the content
  // buffer cannot be allocated; a child's negative result. The defects of
  // an earlier Load are forgotten.
  int32_t Load(const char* text, int32_t length) override;
  // Load for a caller that owns the text and keeps it while it uses the
  // content: a single part's content is decoded where its encoded form lies
  // in 'text' when its transfer encoding allows (see DecodeTransferInPlace),
  // so a large body is not held twice. The text is then changed from the
  // body on, and ContentView and GetContent read from it (valid while it
  // lives, until the content changes). A multipart entity, or a
  // quoted-printable one, loads as with Load.
  int32_t LoadInPlace(char* text, int32_t length);

  // Replaces the content by an uninitialised buffer of 'size' bytes (plus a
  // NUL byte's room is the caller's business). False, with no content, when
  // the allocation fails.
  bool AllocateContent(int32_t size);
  // With content: 'out' receives its bytes (NUL bytes included). Returns the
  // content size; without content 'out' is left alone and 0 is returned.
  int32_t GetContent(std::string& out) const;
  // The content's bytes where they lie (empty without content), for a
  // caller that only writes them out: a large attachment is not copied
  // once more on its way to its file. Valid until the content changes.
  std::string_view ContentView() const {
    if (m_pContent) return std::string_view(m_pContent.get(), static_cast<size_t>(m_nContentSize));
    // Never a null pointer, even empty: callers hand it to C functions.
    return m_inPlaceContent.data() != nullptr ? m_inPlaceContent : std::string_view("", 0);
  }
  // Unlinks and deletes the child.
  void RemovePart(CMimePart* part);
  // Deletes the children, the last one first.
  void DeleteAllParts();
  // How a later Load reads quoted-printable content: an "=" that starts no
  // escape kept, as today's readers read it (the reading of received mail
  // for the extensions), or dropped, as the original functions read it
  // (the default). The children a Load makes read as their parent.
  void SetKeepsStrayEquals(bool bKeep) { m_bKeepStrayEquals = bKeep; }

  std::unique_ptr<char[]> m_pContent;  // the decoded content and a NUL, or none
  int32_t m_nContentSize = 0;
  std::vector<std::unique_ptr<CMimePart>> m_parts;
  // What the last Load met in this part's own text, in the order met (the
  // children keep theirs; CollectMimeDefects gathers the tree's).
  std::vector<MimeDefect> m_defects;

 protected:
  int32_t m_nDepth = 0;   // nesting level below the part Load was called on
  int32_t m_nOffset = 0;  // where this part's text starts in the text of that Load
  // The parts the outermost Load may still make, while a child loads
  // (null: this part's Load is the outermost).
  int32_t* m_pPartsLeft = nullptr;
  bool m_bKeepStrayEquals = false;

 private:
  int32_t LoadText(const char* text, int32_t length, char* pInPlace);
  void AddDefect(MimeDefectKind kind, int32_t offsetInPart);

  // LoadInPlace's content, in the caller's text (m_pContent is then null).
  std::string_view m_inPlaceContent;
};
