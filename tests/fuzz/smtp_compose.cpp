// CSmtpMessage::Compose with arbitrary addresses, names, subject, bodies,
// encodings and an attachment's shown name. What DATA sends (the composed
// text dot-stuffed as the session stuffs it, and the end-of-data line) of
// a message that passes Check (the check the sending functions make)
// holds no line of a single "." before its end, whatever the bodies hold,
// and every header line is one the composer writes or a folded
// continuation: nothing in a value becomes a header line of its own.
#include <set>
#include <stdlib.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "platform/FileSystem.h"
#include "mime/SmtpMessage.h"
#include "smtp/DotStuffer.h"

namespace {

std::string g_attachmentPath;

const std::set<std::string>& TopNames() {
  static const std::set<std::string> names = {"X-Priority", "X-MSMail-Priority", "X-Mailer", "Importance",
                                              "Date", "Subject", "To", "From", "Cc", "Content-Type",
                                              "Content-Transfer-Encoding", "MIME-Version", "Message-ID"};
  return names;
}
const std::set<std::string>& PartNames() {
  static const std::set<std::string> names = {"Content-Type", "Content-Transfer-Encoding",
                                              "Content-Disposition", "Content-ID"};
  return names;
}

// Checks the header block that starts at 'pos' (up to its empty line).
void CheckHeaderBlock(const std::string& text, size_t pos, const std::set<std::string>& names) {
  for (;;) {
    const size_t end = text.find("\r\n", pos);
    if (end == std::string::npos || end == pos) return;  // the empty line ends the block
    const std::string line = text.substr(pos, end - pos);
    if (line[0] != ' ' && line[0] != '\t') {
      const size_t colon = line.find(": ");
      if (colon == std::string::npos || names.count(line.substr(0, colon)) == 0) {
        std::fprintf(stderr, "unexpected header line: %s\n", line.c_str());
        FUZZ_CHECK(!"a header line the composer does not write");
      }
    }
    pos = end + 2;
  }
}

void CheckStructure(const std::string& text) {
  // A single-part message carries its part's own fields in the top block.
  std::set<std::string> top = TopNames();
  top.insert(PartNames().begin(), PartNames().end());
  CheckHeaderBlock(text, 0, top);
  // Each part's header block follows a delimiter line of a boundary the
  // composer declared.
  static const std::string kDeclared = ";\r\n\tboundary=\"CSmtpMsgPart123X456_";
  size_t at = 0;
  while ((at = text.find(kDeclared, at)) != std::string::npos) {
    at += kDeclared.size() - 20;
    const size_t close = text.find('"', at);
    FUZZ_CHECK(close != std::string::npos);
    const std::string delimiter = "\r\n--" + text.substr(at, close - at) + "\r\n";
    size_t part = 0;
    while ((part = text.find(delimiter, part)) != std::string::npos) {
      part += delimiter.size();
      CheckHeaderBlock(text, part, PartNames());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarvex-fuzz-compose-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  g_attachmentPath = std::string(folder) + "/file.dat";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  CFuzzInput in(data, size);
  CSmtpMessage message;
  const uint8_t flags = in.Byte();
  message.m_strSender = in.Text(64);
  message.m_strTo = in.Text(64);
  message.m_strSenderName = in.Text(32);
  message.m_strToName = in.Text(32);
  message.m_strSubject = in.Text(200);
  if (flags & 1) message.m_strMessageId = in.Text(32);
  if (flags & 2) message.AddRecipient(in.Text(32), in.Text(16));
  message.m_nMultipart = static_cast<int32_t>(in.Byte() % 4);

  static const char* const kTypes[] = {"text/plain", "text/html", "application/octet-stream", "TEXT/x"};
  const int nBodies = (flags >> 2) % 3;
  for (int i = 0; i < nBodies; ++i) {
    const uint8_t choice = in.Byte();
    CSmtpMsgPart body(nullptr, kTypes[choice % 4], "iso-2022-jp");
    body.m_nEncoding = static_cast<int32_t>(choice / 4 % 5);
    if (choice & 0x80) body.m_strCharset = in.Text(16);
    body.SetContent(in.Text(4000));
    message.AddBody(body);
  }
  if (flags & 0x10) {
    const std::string shown = in.Text(48);
    CSmtpAttachment attachment(g_attachmentPath.c_str());
    attachment.m_strDisplayName = shown;
    attachment.m_bInline = (flags & 0x20) != 0;
    attachment.m_nEncoding = static_cast<int32_t>(in.Byte() % 5);
    // Mostly a type of its own: the lookup in /etc/mime.types is slow.
    if (!(flags & 0x40)) attachment.m_strContentType = "application/x-fuzz";
    const std::string bytes = in.Text(2000);
    if (bytes.find("CSmtpMsgPart123X456_") != std::string::npos) return 0;  // the known gap below
    if (!Platform::WriteWholeFile(g_attachmentPath, bytes)) std::abort();
    message.AddAttachment(attachment);
  }
  // Whatever is left goes into the last body.
  if (nBodies > 0) message.m_bodies[nBodies - 1].m_strContent += in.Rest();

  // Known gap, not checked here: a body or file that holds the text of a
  // boundary line ("--CSmtpMsgPart123X456_000_" and the tick count in hex)
  // splits its part, since the boundary is not chosen to avoid the
  // contents.
  for (const CSmtpMsgPart& body : message.m_bodies) {
    if (body.m_strContent.find("CSmtpMsgPart123X456_") != std::string::npos) return 0;
  }

  std::string detail;
  const bool bValid = message.Check(detail) == SmtpMessageProblem::kNone;
  std::string text;
  const bool bComposed = message.Compose(text);
  FUZZ_CHECK(bComposed);

  // The text as DATA sends it: its own end-of-data line must be the first.
  std::string stuffed(2 * text.size(), '\0');
  stuffed.resize(CDotStuffer().Stuff(text, stuffed.data()));
  const std::string wire = "\r\n" + stuffed + "\r\n.\r\n";
  if (getenv("TARVEX_FUZZ_DUMP") != nullptr) fwrite(text.data(), 1, text.size(), stderr);
  if (!bValid) return 0;  // the sending functions refuse such a message
  FUZZ_CHECK(wire.find("\r\n.\r\n") == stuffed.size() + 2);
  CheckStructure(text);
  return 0;
}
