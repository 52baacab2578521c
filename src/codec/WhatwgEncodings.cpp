// The WHATWG Encoding Standard's label table and the encodings' names.
#include "codec/WhatwgEncodings.h"

#include <algorithm>
#include <iterator>


namespace Codec {

namespace {

// Sorted by label (lower case), so that a lookup is a binary search.
constexpr EncodingLabel kLabels[] = {
    {"866", TextEncoding::kIbm866},
    {"ansi_x3.4-1968", TextEncoding::kWindows1252},
    {"arabic", TextEncoding::kIso8859_6},
    {"ascii", TextEncoding::kWindows1252},
    {"asmo-708", TextEncoding::kIso8859_6},
    {"big5", TextEncoding::kBig5},
    {"big5-hkscs", TextEncoding::kBig5},
    {"chinese", TextEncoding::kGbk},
    {"cn-big5", TextEncoding::kBig5},
    {"cp1250", TextEncoding::kWindows1250},
    {"cp1251", TextEncoding::kWindows1251},
    {"cp1252", TextEncoding::kWindows1252},
    {"cp1253", TextEncoding::kWindows1253},
    {"cp1254", TextEncoding::kWindows1254},
    {"cp1255", TextEncoding::kWindows1255},
    {"cp1256", TextEncoding::kWindows1256},
    {"cp1257", TextEncoding::kWindows1257},
    {"cp1258", TextEncoding::kWindows1258},
    {"cp819", TextEncoding::kWindows1252},
    {"cp866", TextEncoding::kIbm866},
    {"csbig5", TextEncoding::kBig5},
    {"cseuckr", TextEncoding::kEucKr},
    {"cseucpkdfmtjapanese", TextEncoding::kEucJp},
    {"csgb2312", TextEncoding::kGbk},
    {"csibm866", TextEncoding::kIbm866},
    {"csiso2022jp", TextEncoding::kIso2022Jp},
    {"csiso2022kr", TextEncoding::kReplacement},
    {"csiso58gb231280", TextEncoding::kGbk},
    {"csiso88596e", TextEncoding::kIso8859_6},
    {"csiso88596i", TextEncoding::kIso8859_6},
    {"csiso88598e", TextEncoding::kIso8859_8},
    {"csiso88598i", TextEncoding::kIso8859_8I},
    {"csisolatin1", TextEncoding::kWindows1252},
    {"csisolatin2", TextEncoding::kIso8859_2},
    {"csisolatin3", TextEncoding::kIso8859_3},
    {"csisolatin4", TextEncoding::kIso8859_4},
    {"csisolatin5", TextEncoding::kWindows1254},
    {"csisolatin6", TextEncoding::kIso8859_10},
    {"csisolatin9", TextEncoding::kIso8859_15},
    {"csisolatinarabic", TextEncoding::kIso8859_6},
    {"csisolatincyrillic", TextEncoding::kIso8859_5},
    {"csisolatingreek", TextEncoding::kIso8859_7},
    {"csisolatinhebrew", TextEncoding::kIso8859_8},
    {"cskoi8r", TextEncoding::kKoi8R},
    {"csksc56011987", TextEncoding::kEucKr},
    {"csmacintosh", TextEncoding::kMacintosh},
    {"csshiftjis", TextEncoding::kShiftJis},
    {"csunicode", TextEncoding::kUtf16Le},
    {"cyrillic", TextEncoding::kIso8859_5},
    {"dos-874", TextEncoding::kWindows874},
    {"ecma-114", TextEncoding::kIso8859_6},
    {"ecma-118", TextEncoding::kIso8859_7},
    {"elot_928", TextEncoding::kIso8859_7},
    {"euc-jp", TextEncoding::kEucJp},
    {"euc-kr", TextEncoding::kEucKr},
    {"gb18030", TextEncoding::kGb18030},
    {"gb2312", TextEncoding::kGbk},
    {"gb_2312", TextEncoding::kGbk},
    {"gb_2312-80", TextEncoding::kGbk},
    {"gbk", TextEncoding::kGbk},
    {"greek", TextEncoding::kIso8859_7},
    {"greek8", TextEncoding::kIso8859_7},
    {"hebrew", TextEncoding::kIso8859_8},
    {"hz-gb-2312", TextEncoding::kReplacement},
    {"ibm819", TextEncoding::kWindows1252},
    {"ibm866", TextEncoding::kIbm866},
    {"iso-10646-ucs-2", TextEncoding::kUtf16Le},
    {"iso-2022-cn", TextEncoding::kReplacement},
    {"iso-2022-cn-ext", TextEncoding::kReplacement},
    {"iso-2022-jp", TextEncoding::kIso2022Jp},
    {"iso-2022-kr", TextEncoding::kReplacement},
    {"iso-8859-1", TextEncoding::kWindows1252},
    {"iso-8859-10", TextEncoding::kIso8859_10},
    {"iso-8859-11", TextEncoding::kWindows874},
    {"iso-8859-13", TextEncoding::kIso8859_13},
    {"iso-8859-14", TextEncoding::kIso8859_14},
    {"iso-8859-15", TextEncoding::kIso8859_15},
    {"iso-8859-16", TextEncoding::kIso8859_16},
    {"iso-8859-2", TextEncoding::kIso8859_2},
    {"iso-8859-3", TextEncoding::kIso8859_3},
    {"iso-8859-4", TextEncoding::kIso8859_4},
    {"iso-8859-5", TextEncoding::kIso8859_5},
    {"iso-8859-6", TextEncoding::kIso8859_6},
    {"iso-8859-6-e", TextEncoding::kIso8859_6},
    {"iso-8859-6-i", TextEncoding::kIso8859_6},
    {"iso-8859-7", TextEncoding::kIso8859_7},
    {"iso-8859-8", TextEncoding::kIso8859_8},
    {"iso-8859-8-e", TextEncoding::kIso8859_8},
    {"iso-8859-8-i", TextEncoding::kIso8859_8I},
    {"iso-8859-9", TextEncoding::kWindows1254},
    {"iso-ir-100", TextEncoding::kWindows1252},
    {"iso-ir-101", TextEncoding::kIso8859_2},
    {"iso-ir-109", TextEncoding::kIso8859_3},
    {"iso-ir-110", TextEncoding::kIso8859_4},
    {"iso-ir-126", TextEncoding::kIso8859_7},
    {"iso-ir-127", TextEncoding::kIso8859_6},
    {"iso-ir-138", TextEncoding::kIso8859_8},
    {"iso-ir-144", TextEncoding::kIso8859_5},
    {"iso-ir-148", TextEncoding::kWindows1254},
    {"iso-ir-149", TextEncoding::kEucKr},
    {"iso-ir-157", TextEncoding::kIso8859_10},
    {"iso-ir-58", TextEncoding::kGbk},
    {"iso8859-1", TextEncoding::kWindows1252},
    {"iso8859-10", TextEncoding::kIso8859_10},
    {"iso8859-11", TextEncoding::kWindows874},
    {"iso8859-13", TextEncoding::kIso8859_13},
    {"iso8859-14", TextEncoding::kIso8859_14},
    {"iso8859-15", TextEncoding::kIso8859_15},
    {"iso8859-2", TextEncoding::kIso8859_2},
    {"iso8859-3", TextEncoding::kIso8859_3},
    {"iso8859-4", TextEncoding::kIso8859_4},
    {"iso8859-5", TextEncoding::kIso8859_5},
    {"iso8859-6", TextEncoding::kIso8859_6},
    {"iso8859-7", TextEncoding::kIso8859_7},
    {"iso8859-8", TextEncoding::kIso8859_8},
    {"iso8859-9", TextEncoding::kWindows1254},
    {"iso88591", TextEncoding::kWindows1252},
    {"iso885910", TextEncoding::kIso8859_10},
    {"iso885911", TextEncoding::kWindows874},
    {"iso885913", TextEncoding::kIso8859_13},
    {"iso885914", TextEncoding::kIso8859_14},
    {"iso885915", TextEncoding::kIso8859_15},
    {"iso88592", TextEncoding::kIso8859_2},
    {"iso88593", TextEncoding::kIso8859_3},
    {"iso88594", TextEncoding::kIso8859_4},
    {"iso88595", TextEncoding::kIso8859_5},
    {"iso88596", TextEncoding::kIso8859_6},
    {"iso88597", TextEncoding::kIso8859_7},
    {"iso88598", TextEncoding::kIso8859_8},
    {"iso88599", TextEncoding::kWindows1254},
    {"iso_8859-1", TextEncoding::kWindows1252},
    {"iso_8859-15", TextEncoding::kIso8859_15},
    {"iso_8859-1:1987", TextEncoding::kWindows1252},
    {"iso_8859-2", TextEncoding::kIso8859_2},
    {"iso_8859-2:1987", TextEncoding::kIso8859_2},
    {"iso_8859-3", TextEncoding::kIso8859_3},
    {"iso_8859-3:1988", TextEncoding::kIso8859_3},
    {"iso_8859-4", TextEncoding::kIso8859_4},
    {"iso_8859-4:1988", TextEncoding::kIso8859_4},
    {"iso_8859-5", TextEncoding::kIso8859_5},
    {"iso_8859-5:1988", TextEncoding::kIso8859_5},
    {"iso_8859-6", TextEncoding::kIso8859_6},
    {"iso_8859-6:1987", TextEncoding::kIso8859_6},
    {"iso_8859-7", TextEncoding::kIso8859_7},
    {"iso_8859-7:1987", TextEncoding::kIso8859_7},
    {"iso_8859-8", TextEncoding::kIso8859_8},
    {"iso_8859-8:1988", TextEncoding::kIso8859_8},
    {"iso_8859-9", TextEncoding::kWindows1254},
    {"iso_8859-9:1989", TextEncoding::kWindows1254},
    {"koi", TextEncoding::kKoi8R},
    {"koi8", TextEncoding::kKoi8R},
    {"koi8-r", TextEncoding::kKoi8R},
    {"koi8-ru", TextEncoding::kKoi8U},
    {"koi8-u", TextEncoding::kKoi8U},
    {"koi8_r", TextEncoding::kKoi8R},
    {"korean", TextEncoding::kEucKr},
    {"ks_c_5601-1987", TextEncoding::kEucKr},
    {"ks_c_5601-1989", TextEncoding::kEucKr},
    {"ksc5601", TextEncoding::kEucKr},
    {"ksc_5601", TextEncoding::kEucKr},
    {"l1", TextEncoding::kWindows1252},
    {"l2", TextEncoding::kIso8859_2},
    {"l3", TextEncoding::kIso8859_3},
    {"l4", TextEncoding::kIso8859_4},
    {"l5", TextEncoding::kWindows1254},
    {"l6", TextEncoding::kIso8859_10},
    {"l9", TextEncoding::kIso8859_15},
    {"latin1", TextEncoding::kWindows1252},
    {"latin2", TextEncoding::kIso8859_2},
    {"latin3", TextEncoding::kIso8859_3},
    {"latin4", TextEncoding::kIso8859_4},
    {"latin5", TextEncoding::kWindows1254},
    {"latin6", TextEncoding::kIso8859_10},
    {"logical", TextEncoding::kIso8859_8I},
    {"mac", TextEncoding::kMacintosh},
    {"macintosh", TextEncoding::kMacintosh},
    {"ms932", TextEncoding::kShiftJis},
    {"ms_kanji", TextEncoding::kShiftJis},
    {"replacement", TextEncoding::kReplacement},
    {"shift-jis", TextEncoding::kShiftJis},
    {"shift_jis", TextEncoding::kShiftJis},
    {"sjis", TextEncoding::kShiftJis},
    {"sun_eu_greek", TextEncoding::kIso8859_7},
    {"tis-620", TextEncoding::kWindows874},
    {"ucs-2", TextEncoding::kUtf16Le},
    {"unicode", TextEncoding::kUtf16Le},
    {"unicode-1-1-utf-8", TextEncoding::kUtf8},
    {"unicode11utf8", TextEncoding::kUtf8},
    {"unicode20utf8", TextEncoding::kUtf8},
    {"unicodefeff", TextEncoding::kUtf16Le},
    {"unicodefffe", TextEncoding::kUtf16Be},
    {"us-ascii", TextEncoding::kWindows1252},
    {"utf-16", TextEncoding::kUtf16Le},
    {"utf-16be", TextEncoding::kUtf16Be},
    {"utf-16le", TextEncoding::kUtf16Le},
    {"utf-8", TextEncoding::kUtf8},
    {"utf8", TextEncoding::kUtf8},
    {"visual", TextEncoding::kIso8859_8},
    {"windows-1250", TextEncoding::kWindows1250},
    {"windows-1251", TextEncoding::kWindows1251},
    {"windows-1252", TextEncoding::kWindows1252},
    {"windows-1253", TextEncoding::kWindows1253},
    {"windows-1254", TextEncoding::kWindows1254},
    {"windows-1255", TextEncoding::kWindows1255},
    {"windows-1256", TextEncoding::kWindows1256},
    {"windows-1257", TextEncoding::kWindows1257},
    {"windows-1258", TextEncoding::kWindows1258},
    {"windows-31j", TextEncoding::kShiftJis},
    {"windows-874", TextEncoding::kWindows874},
    {"windows-949", TextEncoding::kEucKr},
    {"x-cp1250", TextEncoding::kWindows1250},
    {"x-cp1251", TextEncoding::kWindows1251},
    {"x-cp1252", TextEncoding::kWindows1252},
    {"x-cp1253", TextEncoding::kWindows1253},
    {"x-cp1254", TextEncoding::kWindows1254},
    {"x-cp1255", TextEncoding::kWindows1255},
    {"x-cp1256", TextEncoding::kWindows1256},
    {"x-cp1257", TextEncoding::kWindows1257},
    {"x-cp1258", TextEncoding::kWindows1258},
    {"x-euc-jp", TextEncoding::kEucJp},
    {"x-gbk", TextEncoding::kGbk},
    {"x-mac-cyrillic", TextEncoding::kMacCyrillic},
    {"x-mac-roman", TextEncoding::kMacintosh},
    {"x-mac-ukrainian", TextEncoding::kMacCyrillic},
    {"x-sjis", TextEncoding::kShiftJis},
    {"x-unicode20utf8", TextEncoding::kUtf8},
    {"x-user-defined", TextEncoding::kXUserDefined},
    {"x-x-big5", TextEncoding::kBig5},
};

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

TextEncoding EncodingForLabel(std::string_view label) {
  while (!label.empty() && IsAsciiBlank(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsAsciiBlank(label.back())) label.remove_suffix(1);
  // The longest label has 19 bytes.
  if (label.empty() || label.size() > 32) return TextEncoding::kUnknown;
  char lower[32];
  for (size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view key(lower, label.size());
  const auto* found = std::lower_bound(std::begin(kLabels), std::end(kLabels), key,
                                       [](const EncodingLabel& entry, std::string_view k) { return entry.label < k; });
  return found != std::end(kLabels) && found->label == key ? found->encoding : TextEncoding::kUnknown;
}

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kIbm866:
      return "IBM866";
    case TextEncoding::kIso8859_2:
      return "ISO-8859-2";
    case TextEncoding::kIso8859_3:
      return "ISO-8859-3";
    case TextEncoding::kIso8859_4:
      return "ISO-8859-4";
    case TextEncoding::kIso8859_5:
      return "ISO-8859-5";
    case TextEncoding::kIso8859_6:
      return "ISO-8859-6";
    case TextEncoding::kIso8859_7:
      return "ISO-8859-7";
    case TextEncoding::kIso8859_8:
      return "ISO-8859-8";
    case TextEncoding::kIso8859_8I:
      return "ISO-8859-8-I";
    case TextEncoding::kIso8859_10:
      return "ISO-8859-10";
    case TextEncoding::kIso8859_13:
      return "ISO-8859-13";
    case TextEncoding::kIso8859_14:
      return "ISO-8859-14";
    case TextEncoding::kIso8859_15:
      return "ISO-8859-15";
    case TextEncoding::kIso8859_16:
      return "ISO-8859-16";
    case TextEncoding::kKoi8R:
      return "KOI8-R";
    case TextEncoding::kKoi8U:
      return "KOI8-U";
    case TextEncoding::kMacintosh:
      return "macintosh";
    case TextEncoding::kWindows874:
      return "windows-874";
    case TextEncoding::kWindows1250:
      return "windows-1250";
    case TextEncoding::kWindows1251:
      return "windows-1251";
    case TextEncoding::kWindows1252:
      return "windows-1252";
    case TextEncoding::kWindows1253:
      return "windows-1253";
    case TextEncoding::kWindows1254:
      return "windows-1254";
    case TextEncoding::kWindows1255:
      return "windows-1255";
    case TextEncoding::kWindows1256:
      return "windows-1256";
    case TextEncoding::kWindows1257:
      return "windows-1257";
    case TextEncoding::kWindows1258:
      return "windows-1258";
    case TextEncoding::kMacCyrillic:
      return "x-mac-cyrillic";
    case TextEncoding::kGbk:
      return "GBK";
    case TextEncoding::kGb18030:
      return "gb18030";
    case TextEncoding::kBig5:
      return "Big5";
    case TextEncoding::kEucJp:
      return "EUC-JP";
    case TextEncoding::kIso2022Jp:
      return "ISO-2022-JP";
    case TextEncoding::kShiftJis:
      return "Shift_JIS";
    case TextEncoding::kEucKr:
      return "EUC-KR";
    case TextEncoding::kReplacement:
      return "replacement";
    case TextEncoding::kUtf16Be:
      return "UTF-16BE";
    case TextEncoding::kUtf16Le:
      return "UTF-16LE";
    case TextEncoding::kXUserDefined:
      return "x-user-defined";
    case TextEncoding::kUnknown:
      break;
  }
  return {};
}

const EncodingLabel* EncodingLabelsBegin() { return std::begin(kLabels); }
const EncodingLabel* EncodingLabelsEnd() { return std::end(kLabels); }

}  // namespace Codec
