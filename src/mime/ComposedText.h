// The text sent after DATA as the composer leaves it when attachment files
// are not read into it: the text around the files, and for each file the
// place its base64 lines go, its size and the file, opened (and its first
// bytes read) while composing. The lines are made as the file is read for
// sending, so the whole text is never held: the bytes that go out are the
// same as those of the text composed in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

// One attachment's content: the first nBytes bytes of the file as base64 in
// lines of 76, CR LF between the lines and none after the last.
struct CComposedFile {
  size_t nAt = 0;  // where the lines go in CComposedText::m_strText
  std::string strPath;
  uint64_t nBytes = 0;
  std::unique_ptr<Platform::CReadFile> pFile;
  std::string strFirst;  // the bytes read while composing, ahead of the rest

  static constexpr size_t kLineLength = 76;
  // What is read of the file at a time: 48 KiB make 64 KiB of base64.
  static constexpr size_t kReadBytes = 49152;
  // Counted in 64 bits: a file may be larger than a 32-bit size_t holds.
  uint64_t EncodedSize() const {
    const uint64_t chars = (nBytes + 2) / 3 * 4;
    return chars == 0 ? 0 : chars + 2 * ((chars + kLineLength - 1) / kLineLength - 1);
  }
};

struct CComposedText {
  std::string m_strText;  // everything but the files' lines
  std::vector<CComposedFile> m_files;  // in the order of nAt

  void Clear() {
    m_strText.clear();
    m_files.clear();
  }
  // The bytes of the whole text.
  uint64_t Size() const {
    uint64_t size = m_strText.size();
    for (const CComposedFile& file : m_files) size += file.EncodedSize();
    return size;
  }
};
