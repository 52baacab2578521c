// Throughput of CMimePart::Load against GMime 3 parsing the same bytes in
// the same run, on two messages held in memory:
//   - one single part: a 20 MB file as base64 in lines of 76;
//   - a multipart message of 500 small parts (text 7bit, quoted-printable
//     text, and base64 files by turns).
// Both sides parse the whole message and decode every part's content (GMime
// writes each part's decoded content into a memory stream). Before timing,
// the program checks that both decode the same number of bytes and that the
// single part gives the file back.
//
//   bench_mime_parse [megabytes=20] [rounds=5]
//
// Prints MB/s of the message text and the ratio GMime time / our time
// (above 1: we are faster). Each figure is the best of the rounds.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <glib.h>

#include "mime/MimePart.h"

#ifdef TARVEX_HAVE_GMIME
#include <gmime/gmime.h>
#endif

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(n, '\0');
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t v = random();
    std::memcpy(&bytes[i], &v, 8);
  }
  for (; i < n; ++i) bytes[i] = static_cast<char>(random());
  return bytes;
}

std::string Base64Lines(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  const size_t length = std::strlen(text);
  std::string lines;
  lines.reserve(length + length / 76 * 2 + 2);
  for (size_t pos = 0; pos < length; pos += 76) {
    lines.append(text + pos, std::min<size_t>(76, length - pos));
    lines += "\r\n";
  }
  g_free(text);
  return lines;
}

std::string SinglePartMessage(const std::string& file) {
  return "From: sender@example.com\r\nTo: rcpt@example.com\r\nSubject: big file\r\n"
         "MIME-Version: 1.0\r\nContent-Type: application/octet-stream;\r\n\tname=\"big.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(file);
}

std::string MultipartMessage(int parts) {
  std::string text =
      "From: sender@example.com\r\nTo: rcpt@example.com\r\nSubject: many parts\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed;\r\n\tboundary=\"CSmtpMsgPart123X456_000_0000BEEF\"\r\n\r\n"
      "This is a multipart message in MIME format\r\n\r\n";
  for (int i = 0; i < parts; ++i) {
    text += "--CSmtpMsgPart123X456_000_0000BEEF\r\n";
    switch (i % 3) {
      case 0:
        text += "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
        for (int line = 0; line < 4; ++line) text += "Part " + std::to_string(i) + " line of plain text, about sixty bytes.\r\n";
        break;
      case 1:
        text += "Content-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
        for (int line = 0; line < 4; ++line) text += "Caf=E9 cr=E8me br=FBl=E9e, part " + std::to_string(i) + " =3D soft=\r\n break.\r\n";
        break;
      default:
        text += "Content-Type: application/octet-stream; name=\"file" + std::to_string(i) +
                ".bin\"\r\nContent-Disposition: attachment; filename=\"file" + std::to_string(i) +
                ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(RandomBytes(300, static_cast<unsigned>(i)));
        break;
    }
  }
  text += "--CSmtpMsgPart123X456_000_0000BEEF--\r\n";
  return text;
}

// ---------------------------------------------------------------- ours

size_t ContentBytes(const CMimePart& part) {
  size_t total = part.m_pContent ? static_cast<size_t>(part.m_nContentSize) : 0;
  for (const auto& child : part.m_parts) total += ContentBytes(*child);
  return total;
}

// Leaf parts only: a multipart part's own content is its preamble.
size_t LeafContentBytes(const CMimePart& part) {
  if (part.m_parts.empty()) return part.m_pContent ? static_cast<size_t>(part.m_nContentSize) : 0;
  size_t total = 0;
  for (const auto& child : part.m_parts) total += LeafContentBytes(*child);
  return total;
}

size_t OursOnce(const std::string& text, std::string* firstContent = nullptr) {
  CMimePart part;
  part.Load(text.data(), static_cast<int32_t>(text.size()));
  if (firstContent != nullptr) part.GetContent(*firstContent);
  return LeafContentBytes(part);
}

// ---------------------------------------------------------------- GMime

#ifdef TARVEX_HAVE_GMIME
void AddDecoded(GMimeObject*, GMimeObject* object, gpointer data) {
  if (!GMIME_IS_PART(object)) return;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
  if (content == nullptr) return;
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(content, out);
  *static_cast<size_t*>(data) += g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out))->len;
  g_object_unref(out);
}

size_t GMimeOnce(GByteArray* bytes, std::string* firstContent = nullptr) {
  GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(bytes);
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  size_t total = 0;
  if (message != nullptr) {
    GMimeObject* body = g_mime_message_get_mime_part(message);
    if (GMIME_IS_PART(body)) {
      AddDecoded(nullptr, body, &total);
      if (firstContent != nullptr) {
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(body)), out);
        GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        firstContent->assign(reinterpret_cast<const char*>(array->data), array->len);
        g_object_unref(out);
      }
    } else if (GMIME_IS_MULTIPART(body)) {
      g_mime_multipart_foreach(GMIME_MULTIPART(body), AddDecoded, &total);
    }
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return total;
}
#endif

template <class F>
double Best(int rounds, F&& run) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const double start = Now();
    run();
    best = std::min(best, Now() - start);
  }
  return best;
}

bool Measure(const char* label, const std::string& text, int rounds, int repeat, const std::string* expectedFirst) {
  std::string ours;
  const size_t oursBytes = OursOnce(text, &ours);
  if (expectedFirst != nullptr && ours != *expectedFirst) {
    std::fprintf(stderr, "%s: our decoded content differs from the file\n", label);
    return false;
  }
  volatile size_t sink = 0;
  const double oursTime = Best(rounds, [&] {
    for (int i = 0; i < repeat; ++i) sink = sink + OursOnce(text);
  });
  const double megabytes = static_cast<double>(text.size()) * repeat / 1e6;
  std::printf("%-28s %8.1f MB of text  ours %8.1f MB/s", label, megabytes, megabytes / oursTime);
#ifdef TARVEX_HAVE_GMIME
  GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(text.size()));
  g_byte_array_append(bytes, reinterpret_cast<const guint8*>(text.data()), static_cast<guint>(text.size()));
  std::string theirs;
  const size_t gmimeBytes = GMimeOnce(bytes, &theirs);
  if (gmimeBytes != oursBytes || (expectedFirst != nullptr && theirs != *expectedFirst)) {
    std::fprintf(stderr, "\n%s: decoded %zu bytes, GMime %zu\n", label, oursBytes, gmimeBytes);
    g_byte_array_unref(bytes);
    return false;
  }
  const double gmimeTime = Best(rounds, [&] {
    for (int i = 0; i < repeat; ++i) sink = sink + GMimeOnce(bytes);
  });
  g_byte_array_unref(bytes);
  std::printf("  GMime %8.1f MB/s  ratio %.2f\n", megabytes / gmimeTime, gmimeTime / oursTime);
#else
  std::printf("  (built without GMime)\n");
#endif
  (void)sink;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
#ifdef TARVEX_HAVE_GMIME
  g_mime_init();
#endif
  const std::string file = RandomBytes(megabytes * 1000 * 1000, 1);
  const std::string single = SinglePartMessage(file);
  const std::string multipart = MultipartMessage(500);
  bool ok = Measure("single part, base64", single, rounds, 1, &file);
  // The multipart message is small: parse it repeatedly per round.
  ok = Measure("500 parts", multipart, rounds, 100, nullptr) && ok;
#ifdef TARVEX_HAVE_GMIME
  g_mime_shutdown();
#endif
  return ok ? 0 : 1;
}
