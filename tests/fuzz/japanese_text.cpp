// Iso2022JpToSjis and SjisToIso2022Jp on arbitrary bytes (no crash, output
// never longer than the converters' own bounds), and the round trip: any
// text of assigned JIS X 0208 characters, printable ASCII and line breaks in
// Shift_JIS comes back unchanged through ISO-2022-JP, and half-width
// katakana come back as their full-width forms.
#include "FuzzSupport.h"
#include "api/JapaneseText.h"
#include "codec/Cp932Table.h"
#include "codec/Cp932Unicode.h"

namespace {

// The Shift_JIS bytes of a table pointer.
void AppendPointer(std::string& text, unsigned pointer) {
  const unsigned lead = pointer / 188;
  const unsigned trail = pointer % 188;
  text += static_cast<char>(lead < 0x1F ? 0x81 + lead : 0xC1 + lead);
  text += static_cast<char>(trail < 0x3F ? 0x40 + trail : 0x41 + trail);
}

// Builds valid Shift_JIS from the fuzz bytes, one character per step, and
// in 'expected' the text the round trip gives back.
std::string ValidSjis(CFuzzInput& in, std::string& expected) {
  std::string text;
  while (in.Left() >= 2) {
    const uint8_t kind = in.Byte();
    const uint8_t value = in.Byte();
    switch (kind % 4) {
      case 0:
      case 1: {
        // A JIS X 0208 position (row and cell 1 to 94) in Shift_JIS.
        const int row = kind / 4 % 94 + 1;  // 1..94
        const int cell = value % 94 + 1;   // 1..94
        const int j1 = row + 0x20;
        const int j2 = cell + 0x20;
        int s1 = ((j1 - 0x21) >> 1) + 0x81;
        if (s1 > 0x9F) s1 += 0x40;
        int s2;
        if (j1 & 1) {
          s2 = j2 + (j2 <= 0x5F ? 0x1F : 0x20);
        } else {
          s2 = j2 + 0x7E;
        }
        // Only characters that have this very code: the others (unassigned
        // cells, the NEC copies of row 2) travel as another code.
        const unsigned pointer = static_cast<unsigned>((row - 1) * 94 + (cell - 1));
        if (Codec::kCp932PointerCodePoints[pointer] == 0 || Codec::JisPointerFor(pointer) != pointer) break;
        text += static_cast<char>(s1);
        text += static_cast<char>(s2);
        expected += static_cast<char>(s1);
        expected += static_cast<char>(s2);
        break;
      }
      case 2:
        text += static_cast<char>(0x20 + value % 0x5F);  // printable ASCII
        expected += text.back();
        break;
      default:
        if (value & 0x80) {
          const unsigned kana = value % 0x3F;  // half-width katakana
          text += static_cast<char>(0xA1 + kana);
          AppendPointer(expected, Codec::kHalfWidthKatakanaPointers[kana]);
        } else {
          text += (value & 1) ? "\r\n" : "\t";
          expected += (value & 1) ? "\r\n" : "\t";
        }
        break;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 18)) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = raw.find('\0');
  const size_t textLength = nul == std::string_view::npos ? raw.size() : nul;

  if (data[0] & 1) {
    // Arbitrary bytes both ways.
    std::string sjis = "unchanged";
    FUZZ_CHECK(Iso2022JpToSjis(raw, sjis) == 1);
    FUZZ_CHECK(sjis.size() <= textLength);
    std::string jis = "unchanged";
    if (SjisToIso2022Jp(raw, jis) == 1) {
      FUZZ_CHECK(jis.size() <= textLength * 10);
      FUZZ_CHECK(jis.find('\0') == std::string::npos);
    } else {
      FUZZ_CHECK(jis == "unchanged");
    }
    return 0;
  }

  CFuzzInput in(data + 1, size - 1);
  std::string expected;
  const std::string original = ValidSjis(in, expected);
  std::string jis;
  FUZZ_CHECK(SjisToIso2022Jp(original, jis) == 1);
  for (unsigned char c : jis) FUZZ_CHECK(c < 0x80);  // seven bits only
  std::string back;
  FUZZ_CHECK(Iso2022JpToSjis(jis, back) == 1);
  FUZZ_CHECK(back == expected);
  return 0;
}
