/*
 * Turns a parsed CMimePart tree into what a reader is shown, in code page 932: header text, one
 * body text, attachment names and the list of attachment parts. FindMessageText picks a part, with
 * FindTextPart's help below a multipart, and AppendPartText decodes and converts it, passing HTML
 * on to AppendHtmlAsText. Results gather in a Cp932Conversion, whose text and count of unmappable
 * characters grow piece by piece. IsAttachment serves both sides: below a multipart, a leaf that
 * counts as an attachment is not taken as text. No state is kept between calls.
 */
#include "api/MessageContents.h"

#include <cstdint>

#include "codec/Cp932Unicode.h"
#include "codec/EncodedWords.h"
#include "codec/Flowed.h"
#include "codec/HeaderText.h"
#include "codec/Rfc2231.h"
#include "common/AsciiText.h"
#include "platform/FileSystem.h"

namespace MessageContents {

namespace {

// Folds A to Z only, so the result does not depend on the locale and bytes from 0x80 up pass
// unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into the caller's bytes and must not outlive them.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Null means the field is absent, which differs from a field with an empty value. The pointer
// refers into the part's own field list.
const std::string* FieldValue(const CMimePart& part, std::string_view name) {
  const auto field = part.FindField(name);
  return field == part.m_fields.end() ? nullptr : &field->m_strValue;
}

// "type/subtype" in lower case; text/plain when the field is absent.
std::string MediaTypeOf(const CMimePart& part) {
  const std::string* value = FieldValue(part, "Content-Type");
  if (value == nullptr) return "text/plain";
  // Without a semicolon find gives npos, and substr then takes the whole value. "Text/HTML;
  // charset=utf-8" becomes "text/html".
  const size_t semicolon = value->find(';');
  return Lower(Trim(std::string_view(*value).substr(0, semicolon)));
}

bool FindParameter(const CMimePart& part, std::string_view field, std::string_view name, Codec::Rfc2231Value& found) {
  const std::string* value = FieldValue(part, field);
  if (value == nullptr) return false;
  const std::vector<Codec::MimeParam> params = Codec::SplitParameters(*value);
  return Codec::FindRfc2231Value(params, name, found);
}

// Drops the charset an RFC 2231 value can carry, which suits tokens such as "flowed" or a charset
// name. File names need that charset, so AttachmentNameOf calls FindParameter itself.
std::string ParameterText(const CMimePart& part, std::string_view field, std::string_view name) {
  Codec::Rfc2231Value found;
  if (!FindParameter(part, field, name, found)) return {};
  return found.strBytes;
}

// A non-empty file name is enough, whatever the disposition says: an inline image with a name
// counts, an inline text without one does not.
bool IsAttachment(const CMimePart& part) {
  const std::string* disposition = FieldValue(part, "Content-Disposition");
  if (disposition != nullptr) {
    const std::string type = Lower(Trim(std::string_view(*disposition).substr(0, disposition->find(';'))));
    if (type == "attachment") return true;
  }
  Codec::Rfc2231Value found;
  return (FindParameter(part, "Content-Disposition", "filename", found) && !found.strBytes.empty()) ||
         (FindParameter(part, "Content-Type", "name", found) && !found.strBytes.empty());
}

// bNonAscii has a meaning only when the result is true; plain ASCII gives true with bNonAscii
// false.
bool IsValidUtf8(std::string_view text, bool& bNonAscii) {
  bNonAscii = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (c < 0x80) {
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
    } else {
      // Reached by a stray continuation byte, by 0xC0 and 0xC1, which could only start overlong
      // forms, and by 0xF5 and up, which lie beyond U+10FFFF.
      return false;
    }
    // Keeps text[i + k] below within the text; a sequence cut off at the end makes the whole text
    // invalid.
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    if (len > 1) bNonAscii = true;
    i += len;
  }
  return true;
}

void AppendConverted(Platform::Cp932Conversion& out, std::string_view bytes, std::string_view charset) {
  Platform::Cp932Conversion piece = Platform::ConvertCharsetToCp932(bytes, charset);
  out.strText += piece.strText;
  out.nUnmappable += piece.nUnmappable;
  // One piece in an unknown charset marks the whole result, and later pieces cannot clear the
  // mark.
  out.bKnownCharset = out.bKnownCharset && piece.bKnownCharset;
}

// Plain header text: which charset it is in is a guess from its bytes.
void AppendPlainHeaderText(Platform::Cp932Conversion& out, std::string_view bytes) {
  bool bNonAscii = false;
  // The escape test has to come first: ISO-2022-JP consists of 7-bit bytes, so the UTF-8 test
  // would take it for plain ASCII.
  if (bytes.find('\x1b') != std::string_view::npos) {
    AppendConverted(out, bytes, "iso-2022-jp");
  } else if (IsValidUtf8(bytes, bNonAscii) && bNonAscii) {
    AppendConverted(out, bytes, "utf-8");
  } else {
    out.strText += bytes;
  }
}

// The text of one text part as code page 932.
void AppendPartText(MessageText& text, const CMimePart& part, bool bHtml) {
  std::string content;
  part.GetContent(content);
  const std::string charset = ParameterText(part, "Content-Type", "charset");
  // Conversion comes before the flowed and line-end steps, so both work on code page 932 bytes.
  // Trail bytes there start at 0x40 and cannot be mistaken for a space or a line feed.
  Platform::Cp932Conversion converted = Platform::ConvertCharsetToCp932(content, charset);
  if (!bHtml && Common::EqualsIgnoringAsciiCase(ParameterText(part, "Content-Type", "format"), "flowed")) {
    converted.strText = Codec::DecodeFlowed(
        converted.strText, Common::EqualsIgnoringAsciiCase(ParameterText(part, "Content-Type", "delsp"), "yes"));
  }
  // Lines end in CR LF, as the host's texts do, also where the sender
  // encoded bare line feeds into base64.
  std::string& lines = converted.strText;
  bool bBareLineFeed = false;
  // Looks for a first bare line feed only, so that text already in CR LF is not copied.
  for (size_t at = lines.find('\n'); at != std::string::npos && !bBareLineFeed; at = lines.find('\n', at + 1)) {
    bBareLineFeed = at == 0 || lines[at - 1] != '\r';
  }
  if (bBareLineFeed) {
    std::string crlf;
    crlf.reserve(lines.size() + lines.size() / 32);
    for (size_t i = 0; i < lines.size(); ++i) {
      // "a\nb\r\nc" becomes "a\r\nb\r\nc": a line feed that has its CR gets no second one.
      if (lines[i] == '\n' && (i == 0 || lines[i - 1] != '\r')) crlf += '\r';
      crlf += lines[i];
    }
    lines = std::move(crlf);
  }
  text.strCharset = charset;
  text.bFromHtml = bHtml;
  text.bFound = true;
  if (bHtml) {
    // The count is set before the HTML is walked, because AppendHtmlAsText adds unmappable
    // entities to the same counter; assigning it afterwards would lose them.
    text.conversion.nUnmappable = converted.nUnmappable;
    text.conversion.bKnownCharset = converted.bKnownCharset;
    AppendHtmlAsText(text.conversion, converted.strText);
  } else {
    text.conversion = std::move(converted);
  }
}

// The first text/plain found ends the search, while html remembers the first text/html seen on the
// way, across all levels. In an alternative holding HTML and then plain text, the plain part is
// returned although html is already set.
const CMimePart* FindTextPart(const CMimePart& part, std::string_view type, const CMimePart*& html) {
  if (type.starts_with("multipart/")) {
    for (const auto& child : part.m_parts) {
      if (const CMimePart* found = FindTextPart(*child, MediaTypeOf(*child), html)) return found;
    }
    return nullptr;
  }
  // Asked only after the multipart branch, so a container that has a file name is still searched.
  if (IsAttachment(part)) return nullptr;
  if (type == "text/plain") return &part;
  if (type == "text/html" && html == nullptr) html = &part;
  return nullptr;
}

struct NamedEntity {
  std::string_view name;
  uint32_t codePoint;
};

// A name added here can have at most nine characters, the longest body AppendEntity accepts.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
    {"nbsp", ' '},     {"copy", 0xA9},    {"reg", 0xAE},      {"yen", 0xA5},     {"hellip", 0x2026},
    {"mdash", 0x2014}, {"ndash", 0x2013}, {"laquo", 0xAB},    {"raquo", 0xBB},   {"middot", 0xB7},
    {"times", 0xD7},   {"divide", 0xF7},  {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C},
    {"rdquo", 0x201D}, {"bull", 0x2022},  {"trade", 0x2122},  {"euro", 0x20AC},  {"deg", 0xB0},
};

// Expects a code point up to 0x10FFFF that is no surrogate, as AppendEntity ensures. 0x20AC takes
// the three-byte branch and becomes E2 82 AC.
void AppendCodePoint(Platform::Cp932Conversion& out, uint32_t cp) {
  std::string utf8;
  if (cp < 0x80) {
    utf8 += static_cast<char>(cp);
  } else if (cp < 0x800) {
    utf8 += static_cast<char>(0xC0 | (cp >> 6));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (cp >> 12));
    utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (cp >> 18));
    utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  }
  Platform::AppendUtf8AsCp932Counting(out, utf8);
}

// An entity at text[at] ("&"): its length when it is one, 0 otherwise.
size_t AppendEntity(Platform::Cp932Conversion& out, std::string_view text, size_t at) {
  const size_t semicolon = text.find(';', at);
  // The limit keeps a lone "&" in running text from pairing with a distant semicolon. "&;" is
  // refused here too, so body[0] below exists.
  if (semicolon == std::string_view::npos || semicolon - at > 10 || semicolon == at + 1) return 0;
  const std::string_view body = text.substr(at + 1, semicolon - at - 1);
  if (body[0] == '#') {
    const bool bHex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    uint32_t cp = 0;
    const size_t first = bHex ? 2 : 1;
    // "&#;" and "&#x;" hold no digits.
    if (body.size() <= first) return 0;
    for (size_t i = first; i < body.size(); ++i) {
      const char c = body[i];
      uint32_t digit;
      if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
      else if (bHex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
      else if (bHex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
      else return 0;
      cp = cp * (bHex ? 16 : 10) + digit;
      // Tested after each digit, so cp cannot overflow: the largest value kept, times 16 plus 15,
      // still fits 32 bits.
      if (cp > 0x10FFFF) return 0;
    }
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    AppendCodePoint(out, cp);
    // Counts both the "&" and the semicolon: for "&#65;" the semicolon is 4 past the "&", and 5 is
    // returned.
    return semicolon - at + 1;
  }
  // Names must match in case as well. For an unknown one the 0 makes the caller copy the "&" as an
  // ordinary character.
  for (const NamedEntity& entity : kEntities) {
    if (body == entity.name) {
      AppendCodePoint(out, entity.codePoint);
      return semicolon - at + 1;
    }
  }
  return 0;
}

// Expects the name in lower case and without its slash, as AppendHtmlAsText prepares it.
bool IsBlockElement(std::string_view name) {
  static constexpr std::string_view kBlocks[] = {"br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6",
                                                 "blockquote", "pre", "table", "hr", "ul", "ol", "dl", "dt", "dd",
                                                 "section", "article", "header", "footer", "title"};
  for (const std::string_view block : kBlocks) {
    if (name == block) return true;
  }
  return false;
}

}  // namespace

Platform::Cp932Conversion HeaderTextAsCp932(std::string_view value) {
  std::string unfolded;
  unfolded.reserve(value.size());
  for (const char c : value) {
    // Only the line ends go; the blank that starts a continuation line stays and keeps the words
    // apart.
    if (c != '\r' && c != '\n') unfolded += c;
  }
  Platform::Cp932Conversion out;
  for (const Codec::HeaderPiece& piece : Codec::DecodeEncodedWords(unfolded)) {
    if (piece.bEncoded) {
      AppendConverted(out, piece.strBytes, piece.strCharset);
    } else {
      AppendPlainHeaderText(out, piece.strBytes);
    }
  }
  return out;
}

MessageText FindMessageText(const CMimePart& message) {
  MessageText text;
  const std::string type = MediaTypeOf(message);
  // A message that is only another message: the text is the inner one's.
  std::unique_ptr<CMimePart> inner;
  const CMimePart* root = &message;
  std::string rootType = type;
  // Applies when the parser left the inner message as bare content. Only one level is opened: if
  // the inner message is again a message/rfc822, no text is found.
  if (type == "message/rfc822" && message.m_parts.empty()) {
    std::string content;
    message.GetContent(content);
    inner = std::make_unique<CMimePart>();
    inner->Load(content.data(), static_cast<int32_t>(content.size()));
    // root points into inner, which is declared outside this block so that it lives until the text
    // has been taken.
    root = inner.get();
    rootType = MediaTypeOf(*root);
  }
  if (!rootType.starts_with("multipart/")) {
    // IsAttachment is not asked here, so a single text part with a file name gives its text and is
    // also listed by FindAttachments.
    if (rootType == "text/html") {
      AppendPartText(text, *root, true);
    } else if (rootType.starts_with("text/") && rootType != "text/html") {
      AppendPartText(text, *root, false);
    }
    // For a type such as image/png nothing was appended and bFound is still false.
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

// The pointers refer into the caller's message and are valid only while it exists with its parts
// unchanged.
std::vector<const CMimePart*> FindAttachments(const CMimePart& message) {
  std::vector<const CMimePart*> found;
  std::vector<const CMimePart*> pending{&message};
  // Depth first, in the order of the message, without recursion: a
  // crafted message nests as deep as the parser lets it.
  while (!pending.empty()) {
    const CMimePart* part = pending.back();
    pending.pop_back();
    // Only parts without children can be listed; a container is opened instead, even when it has a
    // file name.
    if (!part->m_parts.empty()) {
      // Pushed last to first, so the first child is popped next and its whole subtree is finished
      // before its sibling.
      for (auto child = part->m_parts.rbegin(); child != part->m_parts.rend(); ++child) pending.push_back(child->get());
    } else if (IsAttachment(*part) && !MediaTypeOf(*part).starts_with("multipart/")) {
      found.push_back(part);
    }
  }
  return found;
}

std::string AttachmentNameOf(const CMimePart& part) {
  Codec::Rfc2231Value found;
  // An empty filename counts as missing and lets the Content-Type name take its place.
  if (!(FindParameter(part, "Content-Disposition", "filename", found) && !found.strBytes.empty()) &&
      !FindParameter(part, "Content-Type", "name", found)) {
    return {};
  }
  // A value that states its charset is converted from that; the others may hold encoded words or
  // raw bytes, which HeaderTextAsCp932 sorts out.
  if (!found.strCharset.empty()) return Platform::ConvertCharsetToCp932(found.strBytes, found.strCharset).strText;
  return HeaderTextAsCp932(found.strBytes).strText;
}

// Walks the HTML once, with i always moving forward. Spacing and line breaks are decided by how
// out's text ends, so text already in it takes part. The HTML must already be in code page 932.
void AppendHtmlAsText(Platform::Cp932Conversion& out, std::string_view html) {
  std::string& text = out.strText;
  // Blanks before a break are dropped. Each br breaks, but a block tag does so only when the text
  // does not already end in a break: "a<br><br>b" keeps its empty line, "a</p><p>b" gets a single
  // break.
  const auto lineBreak = [&text]() {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += "\r\n";
  };
  bool bPre = false;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      if (html.substr(i, 4) == "<!--") {
        const size_t end = html.find("-->", i + 4);
        // A comment that is never closed takes the rest of the text with it.
        i = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      const size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      std::string_view tag = html.substr(i + 1, end - i - 1);
      const bool bClosing = !tag.empty() && tag[0] == '/';
      if (bClosing) tag.remove_prefix(1);
      // The name also ends at a slash, so "<br/>" gives "br".
      size_t nameEnd = 0;
      while (nameEnd < tag.size() && tag[nameEnd] != ' ' && tag[nameEnd] != '/' && tag[nameEnd] != '\t' &&
             tag[nameEnd] != '\r' && tag[nameEnd] != '\n')
        ++nameEnd;
      const std::string name = Lower(tag.substr(0, nameEnd));
      i = end + 1;
      if (!bClosing && (name == "script" || name == "style" || name == "head")) {
        // To the closing tag, matched ignoring case without copying the
        // rest of the text (a crafted mail may hold many such elements).
        size_t close = html.find("</", i);
        while (close != std::string_view::npos &&
               !Common::EqualsIgnoringAsciiCase(html.substr(close + 2, name.size()), name)) {
          close = html.find("</", close + 2);
        }
        // Stops at the "</", not behind it, so the closing tag goes through the loop like other
        // tags.
        i = close == std::string_view::npos ? html.size() : close;
        continue;
      }
      // A flag, not a depth: the first closing tag ends the preformatted state.
      if (name == "pre") bPre = !bClosing;
      // One line break per block boundary, however many elements meet there.
      if (name == "br" || (IsBlockElement(name) && !text.empty() && !text.ends_with("\r\n"))) lineBreak();
      continue;
    }
    if (c == '&') {
      if (const size_t length = AppendEntity(out, html, i)) {
        i += length;
        continue;
      }
    }
    if (!bPre && (c == '\r' || c == '\n' || c == '\t' || c == ' ')) {
      // A run of blanks and line ends becomes one space, and none at the start of a line: "a \n b"
      // gives "a b".
      if (!text.empty() && text.back() != ' ' && text.back() != '\n') text += ' ';
      ++i;
      continue;
    }
    // The CR is skipped because the line feed writes both, so a CR LF pair gives one break.
    if (bPre && c == '\r') {
      ++i;
      continue;
    }
    if (bPre && c == '\n') {
      text += "\r\n";
      ++i;
      continue;
    }
    // A double-byte character is copied whole: its trail byte may look
    // like anything from "@" up.
    const auto b = static_cast<unsigned char>(c);
    // The gap between the ranges, 0xA1 to 0xDF, holds the single-byte half-width katakana.
    const bool bLead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    const size_t n = bLead && i + 1 < html.size() ? 2 : 1;
    text.append(html.substr(i, n));
    i += n;
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Text that is not empty ends in exactly one CR LF; empty text stays empty.
  if (!text.empty()) text += "\r\n";
}

// Only looks and creates nothing: a second call before the file is written returns the same path.
std::string FreePath(const std::string& folder, const std::string& name) {
  std::string path = Platform::JoinPath(folder, name);
  if (!Platform::FileExists(path)) return path;
  const size_t dot = name.rfind('.');
  // The number goes before the last extension: "a.tar.gz" becomes "a.tar (2).gz". A name whose
  // only dot comes first counts as having none, so ".eml" becomes ".eml (2)".
  const size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  for (int n = 2;; ++n) {
    path = Platform::JoinPath(folder, name.substr(0, split) + " (" + std::to_string(n) + ")" + name.substr(split));
    if (!Platform::FileExists(path)) return path;
  }
}

}  // namespace MessageContents
