// Which part of a received message holds its text, and that text as code
// page 932.
#include "mime/MessageText.h"

#include <memory>

#include "codec/Flowed.h"
#include "common/AsciiText.h"
#include "mime/HtmlAsText.h"
#include "mime/PartProperties.h"

namespace MessageContents {

namespace {

// The text of one text part as code page 932.
void AppendPartText(MessageText& text, const CMimePart& part, bool bHtml) {
  std::string content;
  part.GetContent(content);
  const std::string charset = ParameterText(part, "Content-Type", "charset");
  Platform::Cp932Conversion converted = Platform::ConvertCharsetToCp932(content, charset);
  if (!bHtml && Common::EqualsIgnoringAsciiCase(ParameterText(part, "Content-Type", "format"), "flowed")) {
    converted.strText = Codec::DecodeFlowed(
        converted.strText, Common::EqualsIgnoringAsciiCase(ParameterText(part, "Content-Type", "delsp"), "yes"));
  }
  // Lines end in CR LF, as the host's texts do, also where the sender
  // encoded bare line feeds into base64.
  std::string& lines = converted.strText;
  bool bBareLineFeed = false;
  for (size_t at = lines.find('\n'); at != std::string::npos && !bBareLineFeed; at = lines.find('\n', at + 1)) {
    bBareLineFeed = at == 0 || lines[at - 1] != '\r';
  }
  if (bBareLineFeed) {
    std::string crlf;
    crlf.reserve(lines.size() + lines.size() / 32);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == '\n' && (i == 0 || lines[i - 1] != '\r')) crlf += '\r';
      crlf += lines[i];
    }
    lines = std::move(crlf);
  }
  text.strCharset = charset;
  text.bFromHtml = bHtml;
  text.bFound = true;
  if (bHtml) {
    text.conversion.nUnmappable = converted.nUnmappable;
    text.conversion.bKnownCharset = converted.bKnownCharset;
    AppendHtmlAsText(text.conversion, converted.strText);
  } else {
    text.conversion = std::move(converted);
  }
}

const CMimePart* FindTextPart(const CMimePart& part, std::string_view type, const CMimePart*& html) {
  if (type.starts_with("multipart/")) {
    for (const auto& child : part.m_parts) {
      if (const CMimePart* found = FindTextPart(*child, MediaTypeOf(*child), html)) return found;
    }
    return nullptr;
  }
  // A text part with a file name that is not marked as an attachment is
  // the mail's text as well as a stored file, as readers take it.
  if (IsMarkedAttachment(part)) return nullptr;
  if (type == "text/plain") return &part;
  if (type == "text/html" && html == nullptr) html = &part;
  return nullptr;
}

}  // namespace

MessageText FindMessageText(const CMimePart& message) {
  MessageText text;
  const std::string type = MediaTypeOf(message);
  // A message that is only another message: the text is the inner one's.
  std::unique_ptr<CMimePart> inner;
  const CMimePart* root = &message;
  std::string rootType = type;
  if (type == "message/rfc822" && message.m_parts.empty()) {
    std::string content;
    message.GetContent(content);
    inner = std::make_unique<CMimePart>();
    inner->Load(content.data(), static_cast<int32_t>(content.size()));
    root = inner.get();
    rootType = MediaTypeOf(*root);
  }
  if (!rootType.starts_with("multipart/")) {
    if (rootType == "text/html") {
      AppendPartText(text, *root, true);
    } else if (rootType.starts_with("text/") && rootType != "text/html") {
      AppendPartText(text, *root, false);
    }
    return text;
  }
  const CMimePart* html = nullptr;
  if (const CMimePart* plain = FindTextPart(*root, rootType, html)) {
    AppendPartText(text, *plain, false);
  } else if (html != nullptr) {
    AppendPartText(text, *html, true);
  }
  return text;
}

}  // namespace MessageContents
