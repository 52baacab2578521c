// No data lost, at volume, through the real servers: random files sent with
// SendSMTPMailFile (aiosmtpd delivering into the Dovecot Maildir) come back
// byte-identical through RecvPopMailFile, and random Japanese texts sent
// with SendSmtpMail come back through RecvPopMail as the same Shift_JIS.
//
// TARVEX_ROUNDTRIP_COUNT sets how many of each (default 100);
// TARVEX_ROUNDTRIP_SEED the random seed (default 1). Each test prints its
// figures.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "FaultSupport.h"
#include "api/JapaneseText.h"
#include "common/Cp932.h"
#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"

namespace {

using fault::CStopwatch;

size_t Count() {
  const char* value = std::getenv("TARVEX_ROUNDTRIP_COUNT");
  return value != nullptr && std::atoi(value) > 0 ? static_cast<size_t>(std::atoi(value)) : 100;
}

uint32_t Seed() {
  const char* value = std::getenv("TARVEX_ROUNDTRIP_SEED");
  return value != nullptr ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 1u;
}

// 0 to 2 MB of random bytes (a quarter of them small), NUL bytes included,
// with lines that hold only dots spliced in.
std::string RandomFile(std::mt19937& random) {
  std::uniform_int_distribution<uint32_t> byte(0, 255);
  const size_t size = random() % 4 == 0 ? random() % 1024 : random() % (2u << 20);
  std::string bytes(size, '\0');
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t word = random();
    std::memcpy(&bytes[i], &word, 4);
  }
  for (size_t i = size / 4 * 4; i < size; ++i) bytes[i] = static_cast<char>(byte(random));
  static const char* const kDotLines[] = {"\r\n.\r\n", "\n.\n", "\r\n..\r\n", ".\r\n", "\r\n.", "\0\0\0"};
  const size_t splices = size == 0 ? 0 : random() % 16;
  for (size_t i = 0; i < splices; ++i) {
    const size_t kind = random() % 6;
    const std::string piece(kDotLines[kind], kind == 5 ? 3 : std::strlen(kDotLines[kind]));
    const size_t at = random() % size;
    bytes.replace(at, std::min(piece.size(), size - at), piece.substr(0, size - at));
  }
  return bytes;
}

// Shift_JIS of one JIS X 0208 position.
std::string JisCharacter(int row, int cell) {
  const int j1 = row + 0x20;
  const int j2 = cell + 0x20;
  int s1 = ((j1 - 0x21) >> 1) + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  const int s2 = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
  return {static_cast<char>(s1), static_cast<char>(s2)};
}

// Lines of kanji (rows 16 to 46), hiragana, katakana and ASCII, some empty,
// some a lone dot, joined by CR LF; short enough that no line is wrapped.
std::string RandomText(std::mt19937& random) {
  std::string text;
  const size_t lines = 1 + random() % 30;
  for (size_t line = 0; line < lines; ++line) {
    if (line > 0) text += "\r\n";
    const uint32_t kind = random() % 10;
    if (kind == 0) continue;  // an empty line
    if (kind == 1) {
      text += random() % 2 ? "." : "..";
      continue;
    }
    // Up to 30 characters, as long as the line stays within the 76 bytes
    // of a 7bit line once in ISO-2022-JP (escape sequences included).
    const size_t characters = 1 + random() % 30;
    std::string lineText;
    for (size_t i = 0; i < characters; ++i) {
      std::string next;
      switch (random() % 4) {
        case 0: next = JisCharacter(16 + static_cast<int>(random() % 31), 1 + static_cast<int>(random() % 94)); break;
        case 1: next = JisCharacter(4, 1 + static_cast<int>(random() % 83)); break;
        case 2: next = JisCharacter(5, 1 + static_cast<int>(random() % 86)); break;
        default: next = std::string(1, static_cast<char>(0x20 + random() % 0x5F)); break;
      }
      std::string jis;
      if (SjisToIso2022Jp(lineText + next, jis) != 1 || jis.size() + 3 > 76) break;
      lineText += next;
    }
    text += lineText;
  }
  return text;
}

class RoundTripVolumeTest : public fault::CJobTest {
 protected:
  RoundTripVolumeTest() {
    m_pop.AddUser("alice", "secret");
    CSmtpTestServer::Options options;
    options.strMaildir = m_pop.MaildirOf("alice");
    m_smtp = std::make_unique<CSmtpTestServer>(options);
  }

  CDovecotServer m_pop;
  std::unique_ptr<CSmtpTestServer> m_smtp;
  CTempDir m_scratch;
};

TEST_F(RoundTripVolumeTest, RandomFilesComeBackByteIdentical) {
  const size_t count = Count();
  std::mt19937 random(Seed());
  constexpr size_t kBatch = 25;
  size_t identical = 0;
  size_t bytes = 0;
  CStopwatch watch;
  for (size_t first = 0; first < count; first += kBatch) {
    const size_t n = std::min(kBatch, count - first);
    std::vector<std::string> files;
    for (size_t i = 0; i < n; ++i) {
      files.push_back(RandomFile(random));
      const std::string path = m_scratch.File("file" + std::to_string(first + i) + ".bin");
      std::ofstream(path, std::ios::binary).write(files.back().data(), static_cast<std::streamsize>(files.back().size()));
      ASSERT_EQ(SendSMTPMailFile(0, m_smtp->Address().c_str(), "from@example.com", "alice@example.com", "", "", "",
                                 ("file " + std::to_string(first + i)).c_str(), path.c_str()),
                1)
          << "file " << first + i;
      bytes += files.back().size();
    }
    ASSERT_EQ(m_pop.MessageCount("alice"), n);
    ASSERT_EQ(ConnectPopServer(0, m_pop.Address().c_str(), "alice", "secret"), 1);
    // The mailbox need not list the messages in the order they were sent:
    // each one is known by the file name it carries.
    std::set<size_t> seen;
    for (size_t i = 0; i < n; ++i) {
      const std::string stored = TakeText(RecvPopMailFile(static_cast<int32_t>(i + 1)));
      const std::string folder = Base() + "/MAIL_TEMP/file";
      ASSERT_EQ(stored.rfind(folder, 0), 0u) << stored;
      const size_t index = std::strtoul(stored.c_str() + folder.size(), nullptr, 10);
      ASSERT_TRUE(index >= first && index < first + n && seen.insert(index).second) << stored;
      const std::string back = ReadFileOrEmpty(stored);
      if (back == files[index - first]) {
        ++identical;
      } else {
        ADD_FAILURE() << stored << ": " << back.size() << " bytes back for " << files[index - first].size();
      }
      EXPECT_EQ(DelPopMail(static_cast<int32_t>(i + 1)), 1);
    }
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_EQ(LastTitle(), "成功");
  }
  EXPECT_EQ(identical, count);
  EXPECT_EQ(fault::OutsideMailFolders(Base()), fault::Lines{});
  std::printf("round trips: %zu files, %zu bytes, %zu byte-identical, seed %u, %.1f s\n", count, bytes, identical,
              Seed(), watch.Seconds());
}

TEST_F(RoundTripVolumeTest, RandomJapaneseTextsComeBackAsTheSameShiftJis) {
  const size_t count = Count();
  std::mt19937 random(Seed() + 1000);
  constexpr size_t kBatch = 50;
  size_t identical = 0;
  size_t bytes = 0;
  CStopwatch watch;
  for (size_t first = 0; first < count; first += kBatch) {
    const size_t n = std::min(kBatch, count - first);
    std::vector<std::string> texts;
    ASSERT_EQ(ConnectSmtpServer(0, m_smtp->Address().c_str()), 1);
    for (size_t i = 0; i < n; ++i) {
      texts.push_back(RandomText(random));
      const std::string subject = "件名" + std::to_string(first + i);
      ASSERT_EQ(SendSmtpMail("from@example.com", "alice@example.com", subject.c_str(), texts.back().c_str(), ""), 1)
          << "text " << first + i;
      bytes += texts.back().size();
    }
    EXPECT_EQ(DisConnectSmtpServer(), 1);
    ASSERT_EQ(m_pop.MessageCount("alice"), n);
    ASSERT_EQ(ConnectPopServer(0, m_pop.Address().c_str(), "alice", "secret"), 1);
    // The content ends with the line break before the end-of-message line
    // and that line itself. The mailbox order need not be the sending
    // order, so each text received is looked up among those sent.
    // A text that ends in a double-byte character comes back whole too:
    // the converter returns to single-byte mode at the end of the text.
    std::multiset<std::string> expected;
    for (const std::string& text : texts) expected.insert(text + "\r\n.\r\n");
    for (size_t i = 0; i < n; ++i) {
      const std::string back = TakeText(RecvPopMail(static_cast<int32_t>(i + 1)));
      const auto match = expected.find(back);
      if (match != expected.end()) {
        ++identical;
        expected.erase(match);
      } else {
        ADD_FAILURE() << "message " << i + 1 << " matches no text sent:\n" << back;
      }
      EXPECT_EQ(DelPopMail(static_cast<int32_t>(i + 1)), 1);
    }
    EXPECT_EQ(DisConnectPopServer(), 1);
  }
  EXPECT_EQ(identical, count);
  std::printf("round trips: %zu texts, %zu bytes of Shift_JIS, %zu identical, seed %u, %.1f s\n", count, bytes,
              identical, Seed() + 1000, watch.Seconds());
}

}  // namespace
