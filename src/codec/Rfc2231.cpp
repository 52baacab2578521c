// RFC 2231: FindRfc2231Value joins a parameter's sections and %xx text; AppendExtendedParameter writes name*=.
#include "codec/Rfc2231.h"

#include <algorithm>
#include <string>

#include <map>

#include "common/AsciiText.h"

namespace Codec {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Whether 'full' is 'name' followed by 'suffix' (the name ignoring case).
bool HasName(std::string_view full, std::string_view name, std::string_view& suffix) {
  // Only a prefix is compared: "filename" matches the name "file" with suffix "name". The caller
  // drops such a parameter, as that suffix is neither empty, "*" nor a section.
  if (full.size() < name.size() || !Common::EqualsIgnoringAsciiCase(full.substr(0, name.size()), name)) return false;
  suffix = full.substr(name.size());
  return true;
}

// "*N" or "*N*": the section number and whether it is extended.
bool ParseSection(std::string_view suffix, unsigned& number, bool& bExtended) {
  if (suffix.size() < 2 || suffix[0] != '*') return false;
  size_t i = 1;
  number = 0;
  for (; i < suffix.size() && suffix[i] >= '0' && suffix[i] <= '9'; ++i) {
    // Tested before each multiplication, so the number stays at or below 1000009 and cannot
    // overflow on a long run of digits.
    if (number > 100000) return false;
    number = number * 10 + static_cast<unsigned>(suffix[i] - '0');
  }
  if (i == 1) return false;
  // "*01" is no section number (RFC 2231: no leading zeros).
  if (suffix[1] == '0' && i > 2) return false;
  bExtended = i < suffix.size() && suffix[i] == '*';
  // The whole suffix must be used up: "*1*" has i = 2 plus the star, 3 of 3, and passes; "*1x"
  // stops at 2 of 3 and fails.
  return i + (bExtended ? 1 : 0) == suffix.size();
}

}  // namespace

void AppendExtendedValue(Rfc2231Value& value, std::string_view text, bool bHasCharset) {
  if (bHasCharset) {
    // For UTF-8'en'%E2%82%AC the quotes are at 5 and 8, which gives charset "UTF-8", language "en"
    // and three bytes of text. With fewer than two quotes nothing is cut off and the whole text is
    // decoded, the charset left as it was.
    const size_t first = text.find('\'');
    const size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
    if (second == std::string_view::npos) {
      value.end = WorseEnd(value.end, DecodeEnd::kMalformed);
    } else {
      value.strCharset.assign(text.substr(0, first));
      value.strLanguage.assign(text.substr(first + 1, second - first - 1));
      text.remove_prefix(second + 1);
    }
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Both digits must lie inside the text. In "%4" at the end, or "%4G", the "%" is copied
      // alone and the characters after it are then read as ordinary text.
      const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        value.strBytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
      value.end = WorseEnd(value.end, DecodeEnd::kMalformed);
    }
    value.strBytes += text[i];
  }
}

bool FindRfc2231Value(std::span<const MimeParam> params, std::string_view name, Rfc2231Value& value) {
  value = Rfc2231Value();
  // Sections may arrive in any order, so they are collected by number first. The first parameter
  // seen for a number wins, as it does for the plain and the starred form. The pointers refer into
  // 'params' and serve only during this call.
  std::map<unsigned, const MimeParam*> sections;
  std::map<unsigned, bool> extended;
  const MimeParam* plain = nullptr;
  const MimeParam* star = nullptr;
  for (const MimeParam& param : params) {
    std::string_view suffix;
    if (!HasName(param.name, name, suffix)) continue;
    unsigned number = 0;
    bool bExtended = false;
    if (suffix.empty()) {
      if (plain == nullptr) plain = &param;
    } else if (suffix == "*") {
      if (star == nullptr) star = &param;
    } else if (ParseSection(suffix, number, bExtended) && sections.count(number) == 0) {
      sections[number] = &param;
      extended[number] = bExtended;
    }
  }
  // Without section 0 the other sections are ignored and the starred or plain form is used. With
  // sections 0, 1 and 3, the loop joins 0 and 1 and stops at the gap.
  if (sections.count(0) != 0) {
    for (unsigned k = 0; sections.count(k) != 0; ++k) {
      if (extended[k]) {
        // Only section 0 carries the charset and language prefix; a quote in a later section is
        // text.
        AppendExtendedValue(value, sections[k]->value, k == 0);
      } else {
        value.strBytes.append(sections[k]->value);
      }
    }
    return true;
  }
  if (star != nullptr) {
    AppendExtendedValue(value, star->value, true);
    return true;
  }
  if (plain != nullptr) {
    value.strBytes.assign(plain->value);
    return true;
  }
  return false;
}

void AppendExtendedParameter(std::string& out, std::string_view name, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr size_t kSection = 60;
  // RFC 2231 attribute-char: printable ASCII less specials, "*", "'", "%".
  const auto isPlain = [](unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    // Because "%" itself is encoded, every "%" in 'encoded' starts an escape, which the cutting
    // into sections below relies on.
    return std::string_view("()<>@,;:\\\"/[]?=*'%").find(static_cast<char>(c)) == std::string_view::npos;
  };
  std::string encoded;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (isPlain(c)) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  static constexpr std::string_view kCharset = "UTF-8''";
  // The prefix takes 7 characters, so up to 53 encoded ones fit the single form. An empty value
  // also goes this way; the section loop would write nothing for it.
  if (kCharset.size() + encoded.size() <= kSection) {
    out += ";\r\n\t";
    out.append(name);
    out += "*=";
    out.append(kCharset);
    out += encoded;
    return;
  }
  size_t pos = 0;
  for (unsigned section = 0; pos < encoded.size(); ++section) {
    size_t end = std::min(encoded.size(), pos + kSection);
    // Back off so that no escape is split.
    if (end < encoded.size()) {
      // For "a" followed by twenty or more escapes, position 58 is a "%", so the cut moves from 60
      // to 58 and the escape opens the next section. At most 2 are taken off 60, so each round
      // moves forward.
      if (encoded[end - 1] == '%') end -= 1;
      else if (end >= 2 && encoded[end - 2] == '%') end -= 2;
    }
    out += ";\r\n\t";
    out.append(name);
    out += '*';
    out += std::to_string(section);
    out += "*=";
    // The prefix is not counted in kSection, so the first section can hold 67 characters after its
    // "=".
    if (section == 0) out.append(kCharset);
    out.append(encoded, pos, end - pos);
    pos = end;
  }
}

}  // namespace Codec
