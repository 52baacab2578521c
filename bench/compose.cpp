// Throughput of composing a mail that carries a large file: the file is
// read, base64-encoded and wrapped at 76 into the message text
// (CSmtpMessage::Compose), against coreutils `base64 -w 76` encoding the
// same file in the same run.
//
//   bench_compose [megabytes=20] [rounds=5]
//
// Prints MB/s of the file for each side and the ratio base64 time / our
// time (above 1: we are faster). Each figure is the best of the rounds.
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/Base64.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "mime/SmtpMessage.h"

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string MakeFile(size_t size) {
  std::string bytes(size, '\0');
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < size; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    bytes[i] = static_cast<char>(seed);
  }
  return bytes;
}

// The base64 lines of the composed text, decoded, must give the file back.
bool Verify(const std::string& text, const std::string& file) {
  const size_t start = text.find("\r\n\r\n");
  if (start == std::string::npos) return false;
  std::string decoded;
  Codec::AppendBase64Decoded(decoded, std::string_view(text).substr(start + 4), Codec::kBase64LenientRules);
  return decoded.size() >= file.size() && decoded.compare(0, file.size(), file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const size_t size = megabytes * 1000 * 1000;
  const std::string file = MakeFile(size);
  const std::string path = "/tmp/bench-compose-" + std::to_string(getpid()) + ".bin";
  if (!Platform::WriteWholeFile(path, file)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }

  double bestOurs = 1e9;
  double bestEncodeOnly = 1e9;
  double bestPeer = 1e9;
  bool bVerified = true;
  for (int round = 0; round < rounds; ++round) {
    {
      CSmtpMessage message;
      message.m_strSender = "a@example.jp";
      message.m_strTo = "b@example.jp";
      message.m_strSubject = "bench";
      CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
      attachment.SetContent(path);
      message.AddAttachment(attachment);
      std::string text;
      const double t0 = Now();
      message.Compose(text);
      const double t1 = Now();
      bestOurs = std::min(bestOurs, t1 - t0);
      if (round == 0) bVerified = Verify(text, file);
    }
    {
      std::string content;
      std::string name;
      const double t0 = Now();
      CSmtpMessage::EncodeContent(4, content, name, file.data(), file.size());
      bestEncodeOnly = std::min(bestEncodeOnly, Now() - t0);
    }
    {
      const double t0 = Now();
      const Platform::ProcessResult result = Platform::RunProcess({"base64", "-w", "76", path}, {});
      const double t1 = Now();
      if (!result.Succeeded()) {
        std::fprintf(stderr, "base64 failed\n");
        Platform::RemoveFile(path);
        return 1;
      }
      bestPeer = std::min(bestPeer, t1 - t0);
    }
  }
  Platform::RemoveFile(path);

  const double mb = static_cast<double>(size) / 1e6;
  std::printf("file: %.0f MB, best of %d rounds, output %s\n", mb, rounds,
              bVerified ? "verified" : "WRONG");
  std::printf("Compose (read + base64 + wrap + dot-stuff): %8.1f MB/s\n", mb / bestOurs);
  std::printf("EncodeContent alone (in memory):           %8.1f MB/s\n", mb / bestEncodeOnly);
  std::printf("base64 -w 76 (coreutils, file to /dev/null): %6.1f MB/s\n", mb / bestPeer);
  std::printf("ratio base64 time / Compose time: %.2f\n", bestPeer / bestOurs);
  return bVerified ? 0 : 1;
}
