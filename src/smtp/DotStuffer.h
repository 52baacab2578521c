// Dot-stuffing of the mail data as it goes out: a dot that begins a line is
// doubled, so that no line of the text can end the data early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CDotStuffer {
 public:
  // Writes 'in' stuffed to 'out' (room for 2 * in.size() bytes) and tells
  // how many bytes that made. The text may come in any pieces: a line that
  // begins where a piece does is seen as one.
  size_t Stuff(std::string_view in, char* out);
  // Notes bytes that went out as they were (no line of them begins with a
  // dot), for where the next line starts.
  void Pass(std::string_view in) {
    if (!in.empty()) m_bLineStart = in.back() == '\n';
  }
  // Starts a new text (its first byte begins a line).
  void Reset() { m_bLineStart = true; }

  // How many dots stuffing a whole text adds to it.
  static uint64_t AddedBy(std::string_view text);

 private:
  // After a line feed, or before anything: a bare line feed counts too,
  // because some servers take it for a line end.
  bool m_bLineStart = true;
};
