// The SMTP reply reader's scanner fed arbitrary bytes in arbitrary chunks:
// it reports the reply complete exactly when the first line that is not a
// continuation ("ddd-...") has its line feed, whatever the chunking, with
// that line's code (or -1: a code is three digits followed by a blank, a
// hyphen, a NUL or the line end) and the text up to that line's end; and it
// gives up (never complete) on a line longer than its cap.
#include <vector>

#include "FuzzSupport.h"
#include "smtp/SmtpReply.h"

namespace {

struct Expected {
  bool bComplete = false;
  size_t nEnd = 0;         // bytes up to and including the last line's LF
  size_t nTextLength = 0;  // without the final CR LF or LF
  int nCode = -1;
  bool bTooLong = false;
};

// The reply as a reader of whole lines sees it.
Expected Reference(std::string_view bytes) {
  Expected e;
  size_t start = 0;
  for (;;) {
    const size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      // What is pending may still end in the CR of its line end.
      e.bTooLong = bytes.size() - start > CSmtpReplyScanner::kMaxLineBytes + 1 ||
                   bytes.size() > CSmtpReplyScanner::kMaxReplyBytes;
      return e;
    }
    size_t end = lf;
    if (end > start && bytes[end - 1] == '\r') --end;
    const std::string_view line = bytes.substr(start, end - start);
    if (line.size() > CSmtpReplyScanner::kMaxLineBytes || lf + 1 > CSmtpReplyScanner::kMaxReplyBytes) {
      e.bTooLong = true;
      return e;
    }
    bool digits = line.size() >= 3;
    for (size_t i = 0; digits && i < 3; ++i) digits = line[i] >= '0' && line[i] <= '9';
    const bool bCode = digits && (line.size() == 3 || line[3] == ' ' || line[3] == '-' || line[3] == '\0');
    if (digits && line.size() >= 4 && line[3] == '-') {
      start = lf + 1;
      continue;
    }
    e.bComplete = true;
    e.nEnd = lf + 1;
    e.nTextLength = end;
    e.nCode = bCode ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') : -1;
    return e;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  CFuzzInput in(data, size);
  std::vector<size_t> chunks;
  const uint8_t nChunks = in.Byte() % 16;
  for (uint8_t i = 0; i < nChunks; ++i) chunks.push_back(in.Byte());
  const std::string bytes = in.Rest();
  const Expected expected = Reference(bytes);

  CSmtpReplyScanner scanner;
  std::string received;
  size_t pos = 0;
  size_t chunk = 0;
  size_t before = 0;  // bytes received before the last chunk
  bool bComplete = false;
  while (pos < bytes.size()) {
    size_t n = chunk < chunks.size() ? chunks[chunk++] : bytes.size() - pos;
    if (n == 0) n = 1;
    n = std::min(n, bytes.size() - pos);
    before = received.size();
    received.append(bytes, pos, n);
    pos += n;
    if (scanner.Feed(received)) {
      bComplete = true;
      break;
    }
  }
  FUZZ_CHECK(bComplete == expected.bComplete);
  FUZZ_CHECK(scanner.TooLong() == expected.bTooLong);
  if (bComplete) {
    // Complete at the chunk that brought the last line's LF, not before.
    FUZZ_CHECK(before < expected.nEnd && expected.nEnd <= received.size());
    FUZZ_CHECK(scanner.Code() == expected.nCode);
    FUZZ_CHECK(scanner.TextLength() == expected.nTextLength);
  }
  return 0;
}
