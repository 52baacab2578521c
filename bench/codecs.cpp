// The codec core against glib's base64 and GMime's quoted-printable
// encoder on the same bytes, with memcpy of the same buffer as the limit of
// the memory.
//
//   bench_codecs [megabytes=64] [runs=9] [--json FILE]
//
// Every coder writes into a buffer allocated and touched before the timing,
// so no side pays for page faults; the runs of all coders are interleaved.
// Figures: GB/s of the input (median of the runs) and, per run, the ratio
// peer time / our time (above 1: we are faster), min/median/max.
#include <glib.h>
#ifdef TARVEX_HAVE_GMIME
#include <gmime/gmime.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>  // std::chrono (<chrono> itself does not build with a CP932 execution charset)
#include <string>
#include <vector>

#include "codec/Base64.h"
#include "codec/QuotedPrintable.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Coder {
  std::string name;
  std::function<size_t()> run;  // returns the bytes it wrote
  std::vector<double> seconds;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Random bytes; the same every run.
std::string RandomBytes(size_t n) {
  std::string s(n, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// Text as quoted-printable meets it: CR LF lines of 40-90 bytes, mostly
// ASCII words, with runs of 8-bit bytes (Shift_JIS double bytes) and an "="
// now and then.
std::string MailText(size_t n) {
  std::string s;
  s.reserve(n + 128);
  uint64_t x = 0x2545F4914F6CDD1Dull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  while (s.size() < n) {
    const size_t line = 40 + next() % 51;
    const size_t start = s.size();
    while (s.size() - start < line) {
      const uint64_t r = next();
      switch (r % 8) {
        case 0:
        case 1:  // a double-byte character
          s += static_cast<char>(0x82 + (r >> 8) % 8);
          s += static_cast<char>(0x40 + (r >> 16) % 0xBC);
          break;
        case 2:
          s += ' ';
          break;
        case 3:
          s += (r >> 8) % 16 == 0 ? '=' : '.';
          break;
        default:
          s += static_cast<char>('a' + (r >> 8) % 26);
      }
    }
    s += "\r\n";
  }
  return s;
}

void Touch(std::string& s) { std::memset(s.data(), 1, s.size()); }

struct Group {
  std::string title;
  size_t inputBytes;
  std::vector<Coder> coders;  // [0] ours, then peers
};

void RunGroups(std::vector<Group>& groups, int runs) {
  for (int r = 0; r < runs; ++r) {
    for (auto& g : groups) {
      const size_t count = g.coders.size();
      for (size_t k = 0; k < count; ++k) {
        Coder& c = g.coders[(k + static_cast<size_t>(r)) % count];  // the order turns every run
        const auto t0 = Clock::now();
        const size_t n = c.run();
        const auto t1 = Clock::now();
        if (n == 0) std::abort();
        c.seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = 64;
  int runs = 9;
  const char* jsonPath = nullptr;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
      jsonPath = argv[++i];
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() > 0) megabytes = static_cast<size_t>(std::atoi(positional[0].c_str()));
  if (positional.size() > 1) runs = std::max(1, std::atoi(positional[1].c_str()));
#ifdef TARVEX_HAVE_GMIME
  g_mime_init();
#endif

  const std::string bytes = RandomBytes(megabytes * 1000 * 1000);
  std::string oneLine, lines;
  Codec::AppendBase64(oneLine, bytes);
  Codec::AppendBase64(lines, bytes, 76, true);
  const std::string text = MailText(megabytes * 1000 * 1000 / 4);

  std::string encoded(Codec::Base64LinesLength(bytes.size(), 76, true) + 64, '\0');
  std::string decoded(bytes.size() + 64, '\0');
  std::string copy(lines.size(), '\0');
  std::string qp(Codec::QuotedPrintableEncodedBound(text.size()), '\0');
  Touch(encoded);
  Touch(decoded);
  Touch(copy);
  Touch(qp);

  // Each coder's result is checked once against the expected bytes.
  bool bSame = true;
  auto expect = [&bSame](const char* what, const std::string& want, const char* got, size_t n) {
    if (n != want.size() || std::memcmp(want.data(), got, n) != 0) {
      std::fprintf(stderr, "%s: result differs\n", what);
      bSame = false;
    }
  };

  std::vector<Group> groups;
  groups.push_back({"base64 encode, lines of 76", bytes.size(), {}});
  groups.back().coders.push_back({"Tarvex EncodeBase64Lines", [&] {
    return Codec::EncodeBase64Lines(bytes, encoded.data(), 76, true);
  }, {}});
  groups.back().coders.push_back({"glib g_base64_encode_step (break_lines: 72)", [&] {
    gint state = 0, save = 0;
    const auto* in = reinterpret_cast<const guchar*>(bytes.data());
    size_t n = g_base64_encode_step(in, bytes.size(), TRUE, encoded.data(), &state, &save);
    n += g_base64_encode_close(TRUE, encoded.data() + n, &state, &save);
    return n;
  }, {}});
  groups.back().coders.push_back({"memcpy of the input", [&] {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    return bytes.size();
  }, {}});

  groups.push_back({"base64 encode, one line", bytes.size(), {}});
  groups.back().coders.push_back({"Tarvex EncodeBase64", [&] { return Codec::EncodeBase64(bytes, encoded.data()); }, {}});
  groups.back().coders.push_back({"glib g_base64_encode_step", [&] {
    gint state = 0, save = 0;
    const auto* in = reinterpret_cast<const guchar*>(bytes.data());
    size_t n = g_base64_encode_step(in, bytes.size(), FALSE, encoded.data(), &state, &save);
    n += g_base64_encode_close(FALSE, encoded.data() + n, &state, &save);
    return n;
  }, {}});
  groups.back().coders.push_back({"memcpy of the input", [&] {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    return bytes.size();
  }, {}});

  groups.push_back({"base64 decode, lines of 76", lines.size(), {}});
  groups.back().coders.push_back({"Tarvex DecodeBase64", [&] {
    return Codec::DecodeBase64(lines, decoded.data()).nWritten;
  }, {}});
  groups.back().coders.push_back({"glib g_base64_decode_step", [&] {
    gint state = 0;
    guint save = 0;
    return g_base64_decode_step(lines.data(), lines.size(), reinterpret_cast<guchar*>(decoded.data()), &state, &save);
  }, {}});
  groups.back().coders.push_back({"memcpy of the input", [&] {
    std::memcpy(copy.data(), lines.data(), lines.size());
    return lines.size();
  }, {}});

  groups.push_back({"quoted-printable encode, text", text.size(), {}});
  groups.back().coders.push_back({"Tarvex EncodeQuotedPrintable", [&] {
    return Codec::EncodeQuotedPrintable(text, qp.data(), qp.size());
  }, {}});
#ifdef TARVEX_HAVE_GMIME
  groups.back().coders.push_back({"GMime g_mime_encoding_quoted_encode_close", [&] {
    int state = -1;
    guint32 save = 0;
    return g_mime_encoding_quoted_encode_close(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                               reinterpret_cast<unsigned char*>(qp.data()), &state, &save);
  }, {}});
#endif
  groups.back().coders.push_back({"memcpy of the input", [&] {
    std::memcpy(copy.data(), text.data(), text.size());
    return text.size();
  }, {}});

  // The results, checked once before the timing.
  expect("EncodeBase64Lines", lines, encoded.data(), Codec::EncodeBase64Lines(bytes, encoded.data(), 76, true));
  expect("EncodeBase64", oneLine, encoded.data(), Codec::EncodeBase64(bytes, encoded.data()));
  expect("DecodeBase64", bytes, decoded.data(), Codec::DecodeBase64(lines, decoded.data()).nWritten);
  {
    gint state = 0;
    guint save = 0;
    expect("g_base64_decode_step", bytes, decoded.data(),
           g_base64_decode_step(lines.data(), lines.size(), reinterpret_cast<guchar*>(decoded.data()), &state, &save));
  }
  {
    const size_t n = Codec::EncodeQuotedPrintable(text, qp.data(), qp.size());
    std::string back(n, '\0');
    const auto r = Codec::DecodeQuotedPrintable(std::string_view(qp.data(), n), back.data());
    expect("EncodeQuotedPrintable (decoded again)", text, back.data(), r.nWritten);
  }
  if (!bSame) return 1;

  RunGroups(groups, runs);

  std::string json = "{\"codecs\": [\n";
  bool bFirstJson = true;
  for (auto& g : groups) {
    std::printf("%s (%.1f MB in, %d runs)\n", g.title.c_str(), static_cast<double>(g.inputBytes) / 1e6, runs);
    const Coder& ours = g.coders[0];
    for (const Coder& c : g.coders) {
      const double gbps = static_cast<double>(g.inputBytes) / Median(c.seconds) / 1e9;
      std::vector<double> ratios;
      for (size_t r = 0; r < c.seconds.size(); ++r) ratios.push_back(c.seconds[r] / ours.seconds[r]);
      std::sort(ratios.begin(), ratios.end());
      if (&c == &ours) {
        std::printf("  %-46s %6.2f GB/s\n", c.name.c_str(), gbps);
      } else {
        std::printf("  %-46s %6.2f GB/s  its time / ours: %.2f/%.2f/%.2f (min/median/max)\n", c.name.c_str(), gbps,
                    ratios.front(), Median(ratios), ratios.back());
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "%s {\"case\": \"%s\", \"peer\": \"%s\", \"tarvex_gbps\": %.3f, \"peer_gbps\": %.3f, "
                      "\"ratio_min\": %.4f, \"ratio_median\": %.4f, \"ratio_max\": %.4f}",
                      bFirstJson ? "" : ",\n", g.title.c_str(), c.name.c_str(),
                      static_cast<double>(g.inputBytes) / Median(ours.seconds) / 1e9, gbps,
                      ours.seconds.empty() ? 0.0 : 1.0 / ratios.back(), 1.0 / Median(ratios), 1.0 / ratios.front());
        json += entry;
        bFirstJson = false;
      }
    }
  }
  json += "\n]}\n";
  if (jsonPath != nullptr) {
    if (FILE* f = std::fopen(jsonPath, "w")) {
      std::fputs(json.c_str(), f);
      std::fclose(f);
    }
  }
  return 0;
}
