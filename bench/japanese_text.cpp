// Throughput of the Shift_JIS <-> ISO-2022-JP converters on 10 MB of
// Japanese text, against glibc iconv (CP932 <-> ISO-2022-JP) in the same run.
//
//   bench_japanese_text [megabytes] [rounds]
//
// Prints MB/s of the source text for each conversion and the ratio
// ours / iconv (above 1: we are faster). Each figure is the best of the
// rounds.
#include <iconv.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/JapaneseText.h"

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Shift_JIS text shaped like mail: runs of hiragana, katakana and level-1
// kanji (rows 4, 5 and 16..46 of JIS X 0208, which both converters map the
// same way), short ASCII runs, and CR LF about every 70 bytes.
std::string MakeShiftJisText(size_t size) {
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  auto pair = [](unsigned j1, unsigned j2, std::string& out) {
    unsigned lead = ((j1 - 0x21) >> 1) + 0x81;
    if (lead > 0x9F) lead += 0x40;
    const unsigned trail = (j1 & 1) ? (j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20) : j2 + 0x7E;
    out.push_back(static_cast<char>(lead));
    out.push_back(static_cast<char>(trail));
  };
  std::string text;
  text.reserve(size + 128);
  size_t lineStart = 0;
  while (text.size() < size) {
    const unsigned kind = next() % 10;
    const unsigned run = 2 + next() % 8;
    for (unsigned i = 0; i < run; ++i) {
      if (kind < 4)
        pair(0x24, 0x21 + next() % 83, text);  // hiragana
      else if (kind < 5)
        pair(0x25, 0x21 + next() % 86, text);  // katakana
      else if (kind < 8)
        pair(0x30 + next() % 0x1F, 0x21 + next() % 94, text);  // kanji
      else
        text.push_back(static_cast<char>('A' + next() % 26));
    }
    if (text.size() - lineStart > 70) {
      text += "\r\n";
      lineStart = text.size();
    }
  }
  return text;
}

bool IconvConvert(iconv_t cd, const std::string& in, std::string& out) {
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
  out.resize(out.size() - dstLeft);
  return true;
}

template <typename F>
double BestSeconds(int rounds, F&& run) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const double start = Now();
    run();
    const double elapsed = Now() - start;
    if (elapsed < best) best = elapsed;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 10;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string sjis = MakeShiftJisText(megabytes * 1024 * 1024);

  iconv_t toIso = iconv_open("ISO-2022-JP", "CP932");
  iconv_t toSjis = iconv_open("CP932", "ISO-2022-JP");
  if (toIso == reinterpret_cast<iconv_t>(-1) || toSjis == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv has no CP932 / ISO-2022-JP\n");
    return 1;
  }

  std::string iso;
  if (!IconvConvert(toIso, sjis, iso)) {
    std::fprintf(stderr, "iconv could not convert the sample\n");
    return 1;
  }

  // Both sides must agree before their speed means anything.
  std::string ours;
  std::string peer;
  Iso2022JpToSjis(iso, ours);
  std::string oursIso;
  if (ours != sjis || SjisToIso2022Jp(sjis, oursIso) != 1 || !IconvConvert(toSjis, oursIso, peer) || peer != sjis) {
    std::fprintf(stderr, "conversions disagree\n");
    return 1;
  }

  const double mb = static_cast<double>(sjis.size()) / (1024.0 * 1024.0);
  const double isoMb = static_cast<double>(iso.size()) / (1024.0 * 1024.0);

  const double oursToSjis = BestSeconds(rounds, [&] { Iso2022JpToSjis(iso, ours); });
  const double iconvToSjis = BestSeconds(rounds, [&] { IconvConvert(toSjis, iso, peer); });
  const double oursToIso = BestSeconds(rounds, [&] { SjisToIso2022Jp(sjis, ours); });
  const double iconvToIso = BestSeconds(rounds, [&] { IconvConvert(toIso, sjis, peer); });

  std::printf("sample: %.1f MB Shift_JIS, %.1f MB ISO-2022-JP, best of %d rounds\n", mb, isoMb, rounds);
  std::printf("ISO-2022-JP -> Shift_JIS  Iso2022JpToSjis %8.1f MB/s  iconv %8.1f MB/s  ratio %.2f\n",
              isoMb / oursToSjis, isoMb / iconvToSjis, iconvToSjis / oursToSjis);
  std::printf("Shift_JIS -> ISO-2022-JP  SjisToIso2022Jp %8.1f MB/s  iconv %8.1f MB/s  ratio %.2f\n",
              mb / oursToIso, mb / iconvToIso, iconvToIso / oursToIso);

  iconv_close(toIso);
  iconv_close(toSjis);
  return 0;
}
