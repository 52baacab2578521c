// The encodings of the WHATWG Encoding Standard and the labels that name
// them: how a MIME charset label is read, as browsers and the mail readers
// built on them read it.
#pragma once

#include <cstdint>
#include <string_view>

namespace Codec {

enum class TextEncoding : int32_t {
  kUnknown,  // a label the standard does not list
  kUtf8,
  kIbm866,
  kIso8859_2,
  kIso8859_3,
  kIso8859_4,
  kIso8859_5,
  kIso8859_6,
  kIso8859_7,
  kIso8859_8,
  kIso8859_8I,
  kIso8859_10,
  kIso8859_13,
  kIso8859_14,
  kIso8859_15,
  kIso8859_16,
  kKoi8R,
  kKoi8U,
  kMacintosh,
  kWindows874,
  kWindows1250,
  kWindows1251,
  kWindows1252,
  kWindows1253,
  kWindows1254,
  kWindows1255,
  kWindows1256,
  kWindows1257,
  kWindows1258,
  kMacCyrillic,
  kGbk,
  kGb18030,
  kBig5,
  kEucJp,
  kIso2022Jp,
  kShiftJis,
  kEucKr,
  kReplacement,  // labels of encodings that are never decoded (ISO-2022-KR, HZ, ...)
  kUtf16Be,
  kUtf16Le,
  kXUserDefined,
};

// The encoding a label names: ASCII blanks around it ignored, compared
// ignoring ASCII case ("latin1" and "us-ascii" name windows-1252,
// "ks_c_5601-1987" EUC-KR, "gb2312" GBK). kUnknown for any other label.
TextEncoding EncodingForLabel(std::string_view label);

// The standard's name of the encoding ("windows-1252"); "" for kUnknown.
std::string_view EncodingName(TextEncoding encoding);

// Every label of the table with its encoding, for the tests.
struct EncodingLabel {
  std::string_view label;
  TextEncoding encoding;
};
const EncodingLabel* EncodingLabelsBegin();
const EncodingLabel* EncodingLabelsEnd();

}  // namespace Codec
