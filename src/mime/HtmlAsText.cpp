// HTML bodies read as plain text.
#include "mime/HtmlAsText.h"

#include <cstdint>
#include <string>

#include "codec/Utf8.h"
#include "common/AsciiText.h"
#include "mime/PartProperties.h"

namespace MessageContents {

namespace {

// Turns HTML bytes into plain text in one pass from left to right, appending to the caller's
// conversion result. At each position AppendHtmlAsText drops a comment or tag, skips the content
// of elements without readable text, decodes an entity, or copies a character. The end of the
// output so far is the shared state: it decides whether a blank or a line break is still needed,
// so the order of appends matters. The input must already be code page 932, because bytes are
// copied unchanged and just the entities are converted.
struct NamedEntity {
  std::string_view name;
  uint32_t codePoint;
};

// Names match with case. "nbsp" gives a plain blank that bypasses the collapsing of blanks, so two
// in a row stay two.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
    {"nbsp", ' '},     {"copy", 0xA9},    {"reg", 0xAE},      {"yen", 0xA5},     {"hellip", 0x2026},
    {"mdash", 0x2014}, {"ndash", 0x2013}, {"laquo", 0xAB},    {"raquo", 0xBB},   {"middot", 0xB7},
    {"times", 0xD7},   {"divide", 0xF7},  {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C},
    {"rdquo", 0x201D}, {"bull", 0x2022},  {"trade", 0x2122},  {"euro", 0x20AC},  {"deg", 0xB0},
};

void AppendCodePoint(Platform::Cp932Conversion& out, uint32_t cp) {
  std::string utf8;
  Codec::AppendUtf8(utf8, cp);
  Platform::AppendUtf8AsCp932Counting(out, utf8);
}

// An entity at text[at] ("&"): its length when it is one, 0 otherwise.
size_t AppendEntity(Platform::Cp932Conversion& out, std::string_view text, size_t at) {
  const size_t semicolon = text.find(';', at);
  // At most nine characters may stand between "&" and ";", so a stray "&" in prose does not pair
  // with a distant semicolon. "&;" is refused here because body[0] below needs a character.
  if (semicolon == std::string_view::npos || semicolon - at > 10 || semicolon == at + 1) return 0;
  const std::string_view body = text.substr(at + 1, semicolon - at - 1);
  if (body[0] == '#') {
    const bool bHex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    uint32_t cp = 0;
    const size_t first = bHex ? 2 : 1;
    if (body.size() <= first) return 0;
    for (size_t i = first; i < body.size(); ++i) {
      const char c = body[i];
      uint32_t digit;
      if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
      else if (bHex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
      else if (bHex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
      else return 0;
      cp = cp * (bHex ? 16 : 10) + digit;
      // Checked after each digit, so the next multiplication by 16 cannot overflow 32 bits.
      // "&#x3042;" builds 0x3042 and returns 8, the length with "&" and ";".
      if (cp > 0x10FFFF) return 0;
    }
    // Zero and the surrogates are no characters; the caller then copies the "&" as ordinary text.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    AppendCodePoint(out, cp);
    return semicolon - at + 1;
  }
  for (const NamedEntity& entity : kEntities) {
    if (body == entity.name) {
      AppendCodePoint(out, entity.codePoint);
      return semicolon - at + 1;
    }
  }
  return 0;
}

// Expects a lower-case name. Opening and closing tags both count as boundaries:
// "<div><p>a</p></div>b" gives "a", one line break, "b".
bool IsBlockElement(std::string_view name) {
  static constexpr std::string_view kBlocks[] = {"br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6",
                                                 "blockquote", "pre", "table", "hr", "ul", "ol", "dl", "dt", "dd",
                                                 "section", "article", "header", "footer"};
  for (const std::string_view block : kBlocks) {
    if (name == block) return true;
  }
  return false;
}

}  // namespace

void AppendHtmlAsText(Platform::Cp932Conversion& out, std::string_view html) {
  std::string& text = out.strText;
  const auto lineBreak = [&text]() {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += "\r\n";
  };
  bool bPre = false;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      // Tested before ordinary tags, since a comment may contain ">". An unclosed one swallows the
      // rest.
      if (html.substr(i, 4) == "<!--") {
        const size_t end = html.find("-->", i + 4);
        i = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      // A byte search is enough: trail bytes start at 0x40, above ">" (0x3E), so no double-byte
      // character can contain a match.
      const size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      std::string_view tag = html.substr(i + 1, end - i - 1);
      const bool bClosing = !tag.empty() && tag[0] == '/';
      if (bClosing) tag.remove_prefix(1);
      size_t nameEnd = 0;
      while (nameEnd < tag.size() && tag[nameEnd] != ' ' && tag[nameEnd] != '/' && tag[nameEnd] != '\t' &&
             tag[nameEnd] != '\r' && tag[nameEnd] != '\n')
        ++nameEnd;
      const std::string name = Lower(tag.substr(0, nameEnd));
      i = end + 1;
      if (!bClosing && (name == "script" || name == "style" || name == "head" || name == "title")) {
        // No text: to the closing tag (for the head, which may go without
        // one, also to the body's opening tag), matched ignoring case
        // without copying the rest of the text (a crafted mail may hold many
        // such elements).
        const auto ends = [&](size_t at) {
          return (html.substr(at + 1, 1) == "/" &&
                  Common::EqualsIgnoringAsciiCase(html.substr(at + 2, name.size()), name)) ||
                 (name == "head" && Common::EqualsIgnoringAsciiCase(html.substr(at + 1, 4), "body"));
        };
        size_t close = html.find('<', i);
        while (close != std::string_view::npos && !ends(close)) close = html.find('<', close + 1);
        // Stops on the "<" itself, so the next round handles that tag in the usual way.
        i = close == std::string_view::npos ? html.size() : close;
        continue;
      }
      if (name == "pre") bPre = !bClosing;
      // One line break per block boundary, however many elements meet there.
      if (name == "br" || (IsBlockElement(name) && !text.empty() && !text.ends_with("\r\n"))) lineBreak();
      continue;
    }
    if (c == '&') {
      // A length of 0 falls through, and the "&" is copied below.
      if (const size_t length = AppendEntity(out, html, i)) {
        i += length;
        continue;
      }
    }
    if (!bPre && (c == '\r' || c == '\n' || c == '\t' || c == ' ')) {
      // Nothing is added at the start of the text, after a blank or after a line break, so "a \n
      // b" becomes "a b".
      if (!text.empty() && text.back() != ' ' && text.back() != '\n') text += ' ';
      ++i;
      continue;
    }
    // CR is dropped and LF writes CR LF, so both line end forms give one break.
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
    const bool bLead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    const size_t n = bLead && i + 1 < html.size() ? 2 : 1;
    text.append(html.substr(i, n));
    i += n;
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // After the trimming above, text that is not empty ends in exactly one CR LF.
  if (!text.empty()) text += "\r\n";
}

}  // namespace MessageContents
