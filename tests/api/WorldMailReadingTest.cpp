// Mail as the world writes it, read through Dovecot by the receiving
// extensions and compared with two independent readers: Python's email
// package (policy.default) and postal-mime (the pinned npm package). Each
// class of loosely written or damaged mail has its table of small
// hand-made messages. Where the two readers agree on a subject, a text or
// the files, the library gives exactly that; where a case states what it
// expects, the library gives that, and a reader that agrees with the other
// must agree with it too. Then the original functions on the same kinds
// of mail, which keep their own results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ReceivingJobTest.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"
#include "tarvex.h"

namespace {

using Lines = std::vector<std::string>;

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// "\n" line ends as CR LF, as a POP3 server hands a message out.
std::string CrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The files field of the readers: "<name hex>:<bytes hex>" joined by ",".
using Files = std::vector<std::pair<std::string, std::string>>;

std::string FilesField(const Files& files) {
  std::string out;
  for (const auto& [name, data] : files) out += (out.empty() ? "" : ",") + Hex(name) + ":" + Hex(data);
  return out;
}

enum class Focus { kSubject, kText, kFiles };

struct WorldCase {
  const char* name;
  std::string message;  // "\n" line ends
  Focus focus;          // what the case shows: compared by the readers or by the expectation
  std::optional<std::string> subject = std::nullopt;  // code page 932
  std::optional<std::string> text = std::nullopt;     // code page 932, CR LF
  std::optional<Files> files = std::nullopt;
  // Why the library reads the focus differently from both readers (the
  // case then states its result): a rule of this library's own.
  const char* overrule = nullptr;
};

std::string NodeModules() {
  if (const char* folder = std::getenv("TARVEX_NODE_CACHE")) return std::string(folder) + "/node_modules";
  if (const char* cache = std::getenv("XDG_CACHE_HOME")) return std::string(cache) + "/tarvex-node/node_modules";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.cache/tarvex-node/node_modules";
}

class WorldMailReadingTest : public CReceivingJobTest {
 protected:
  // reader -> field -> hex, for each message in order.
  using Reading = std::map<std::string, std::map<std::string, std::string>>;
  std::vector<Reading> ReadByTheReaders(const std::vector<std::string>& messages) {
    std::vector<std::string> argv{"/usr/bin/python3", std::string(TARVEX_SOURCE_DIR) + "/tests/api/read_received_mails.py",
                                  NodeModules()};
    for (size_t i = 0; i < messages.size(); ++i) {
      const std::string path = m_scratch.File("m" + std::to_string(i) + ".eml");
      std::ofstream(path, std::ios::binary) << messages[i];
      argv.push_back(path);
    }
    const SubprocessResult run = RunSubprocess(argv);
    EXPECT_EQ(run.nExitCode, 0) << run.strStderr;
    std::vector<Reading> readings(messages.size());
    for (const std::string& line : SplitLines(run.strStdout, "\n")) {
      const Lines words = SplitLines(line, " ");
      if (words.size() != 4) continue;
      readings.at(std::stoul(words[0]) - 1)[words[1]][words[2]] = words[3] == "-" ? "" : words[3];
    }
    return readings;
  }

  // Tarvex's value beside the readers': theirs when they agree, the case's
  // own when it states one. True when something was compared.
  static bool Compare(const char* field, const Reading& reading, const std::optional<std::string>& expected,
                      const std::string& got, bool bOverruled = false) {
    bool compared = false;
    const auto python = reading.find("python");
    const auto postal = reading.find("postal");
    const auto valueOf = [field](const auto& reader) -> std::optional<std::string> {
      const auto it = reader->second.find(field);
      if (it == reader->second.end()) return std::nullopt;
      return FromHex(it->second);
    };
    if (python != reading.end() && postal != reading.end() && !bOverruled) {
      const std::optional<std::string> a = valueOf(python);
      const std::optional<std::string> b = valueOf(postal);
      if (a && b && *a == *b) {
        EXPECT_EQ(got, *a) << field << " as both readers read it";
        compared = true;
      }
    }
    if (expected) {
      EXPECT_EQ(got, *expected) << field << " as the case expects";
      compared = true;
    }
    return compared;
  }

  void ExpectReadAsTheReadersReadThem(const std::vector<WorldCase>& cases);

  CTempDir m_scratch;
};

void WorldMailReadingTest::ExpectReadAsTheReadersReadThem(const std::vector<WorldCase>& cases) {
  std::vector<std::string> messages;
  for (const WorldCase& c : cases) messages.push_back(CrLf(c.message));
  const std::vector<Reading> readings = ReadByTheReaders(messages);
  const bool bPostal = ::access((NodeModules() + "/postal-mime/package.json").c_str(), R_OK) == 0;
  if (!bPostal) ADD_FAILURE() << "postal-mime is not installed (scripts/install-deps): only the stated results are compared";
  for (const std::string& message : messages) m_server.Deliver("alice", message);
  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    const WorldCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto number = static_cast<int32_t>(i + 1);
    const bool bOverruled = c.overrule != nullptr;
    const bool bSubject = Compare("subject", readings[i], c.subject, TakeText(RecvPopSubjectText(number)),
                                  bOverruled && c.focus == Focus::kSubject);
    const bool bText = Compare("text", readings[i], c.text, TakeText(RecvPopMailText(number)),
                               bOverruled && c.focus == Focus::kText);

    const Lines paths = SplitLines(TakeText(RecvPopMailFiles(number)), "\r\n");
    ASSERT_FALSE(paths.empty());
    // The stored message is the message itself.
    EXPECT_EQ(ReadFileOrEmpty(paths[0]), messages[i]);
    Files files;
    for (size_t f = 1; f < paths.size(); ++f) {
      const std::string& path = paths[f];
      files.emplace_back(path.substr(path.rfind('/') + 1), ReadFileOrEmpty(path));
    }
    const bool bFiles = Compare("files", readings[i], c.files ? std::optional<std::string>(FilesField(*c.files)) : std::nullopt,
                                FilesField(files), bOverruled && c.focus == Focus::kFiles);
    const bool compared[] = {bSubject, bText, bFiles};
    EXPECT_TRUE(compared[static_cast<int>(c.focus)]) << "the readers disagree on what the case shows, and it states nothing";
  }
  EXPECT_EQ(DisConnectPopServer(), 1);
}

// The subject rule: one blank after the colon is the sender's spacing,
// none is no loss.
TEST_F(WorldMailReadingTest, SubjectsWithoutABlankAfterTheColon) {
  ExpectReadAsTheReadersReadThem({
      {"NoBlank", "Subject:Hello\n\nx\n", Focus::kSubject, "Hello"},
      {"NoBlankEncodedWord", "Subject:=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\n\nx\n", Focus::kSubject, "日本語"},
      {"TabInstead", "Subject:\tTabbed\n\nx\n", Focus::kSubject, "Tabbed"},
  });
}

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\x01", 10);

// Parameters with blanks around "=", folded quoted values, an encoded
// word inside quotes.
TEST_F(WorldMailReadingTest, ParametersWrittenLoosely) {
  ExpectReadAsTheReadersReadThem({
      {"BlanksAroundEquals",
       "Subject: a\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary = nextPart\n\n--nextPart\n"
       "Content-Type: text/plain\n\nsee the pictures\n--nextPart\nContent-Type: image/png; name=one.png\n"
       "Content-Transfer-Encoding: base64\n\niVBORw0KGgoAAQ==\n--nextPart\nContent-Type: image/png; name = two.png\n"
       "Content-Transfer-Encoding: base64\n\niVBORw0KGgoAAQ==\n--nextPart--\n",
       Focus::kFiles, std::nullopt, "see the pictures", Files{{"one.png", kPng}, {"two.png", kPng}}},
      {"FoldedQuotedBoundary",
       "Subject: b\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"----=_NextPart\n _000_01\"\n\n"
       "------=_NextPart _000_01\nContent-Type: text/plain\n\nbody\n------=_NextPart _000_01\n"
       "Content-Type: application/octet-stream; name=\"data.bin\"\nContent-Transfer-Encoding: base64\n\nAAEC\n"
       "------=_NextPart _000_01--\n",
       Focus::kFiles, std::nullopt, "body", Files{{"data.bin", std::string("\0\x01\x02", 3)}}},
      {"NameOnTheNextLine",
       "Subject: c\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
       "report attached\n--b\nContent-Type: application/pdf; name=\n\t\"report.pdf\"\nContent-Disposition: attachment;\n"
       " filename=\n \"report.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERg==\n--b--\n",
       Focus::kFiles, std::nullopt, std::nullopt, Files{{"report.pdf", "%PDF"}}},
      {"EncodedWordInQuotes",
       "Subject: d\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n"
       "--b\nContent-Type: application/pdf; name=\"=?iso-8859-1?Q?N=B0_1.pdf?=\"\nContent-Disposition: attachment;"
       " filename=\"=?iso-8859-1?Q?N=B0_1.pdf?=\"\nContent-Transfer-Encoding: base64\n\nJVBERg==\n--b--\n",
       Focus::kFiles, std::nullopt, std::nullopt, Files{{"N° 1.pdf", "%PDF"}}},
  });
}

// A header line that is no field ends the header; a line of blanks only is
// folding.
TEST_F(WorldMailReadingTest, HeaderLinesThatAreNoFields) {
  ExpectReadAsTheReadersReadThem({
      {"LineWithoutColon", "Subject: first\nFrom: a@example.com\nThis line has no colon\nsecond line\n", Focus::kText,
       std::nullopt, "This line has no colon\r\nsecond line\r\n"},
      {"LineOfBlanks",
       "Subject: second\nX-Note: one\n \nContent-Type: text/plain; charset=utf-8\n\nthe text\n", Focus::kText,
       std::nullopt, "the text\r\n"},
  });
}

// A text part with a file name is the text and a file, unless it is an
// attachment.
TEST_F(WorldMailReadingTest, InlineTextWithAFileName) {
  ExpectReadAsTheReadersReadThem({
      {"NamedPlainInAlternative",
       "Subject: e\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=b\n\n--b\n"
       "Content-Type: text/plain; charset=us-ascii; name=\"message.txt\"\n\nplain version\n--b\n"
       "Content-Type: text/html; charset=us-ascii\n\n<p>html version</p>\n--b--\n",
       Focus::kText, std::nullopt, "plain version", Files{{"message.txt", "plain version"}}},
      {"InlineDispositionWithFileName",
       "Subject: f\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
       "Content-Type: text/plain\nContent-Disposition: inline; filename=note.txt\n\nthe note\n--b\n"
       "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=x.bin\n\nxx\n--b--\n",
       Focus::kText, std::nullopt, "the note", Files{{"note.txt", "the note"}, {"x.bin", "xx"}}},
      {"TextAttachmentIsNoText",
       "Subject: g\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
       "Content-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n\nfile text\n--b\n"
       "Content-Type: text/plain\n\nreal text\n--b--\n",
       Focus::kText, std::nullopt, "real text"},
  });
}

// Labels read by the WHATWG table.
TEST_F(WorldMailReadingTest, CharsetLabels) {
  ExpectReadAsTheReadersReadThem({
      {"KsC5601", "Subject: h\nContent-Type: text/plain; charset=ks_c_5601-1987\nContent-Transfer-Encoding: 8bit\n\n"
                  "\xEC\xED\xDC\xE2\x20\xAA\xAB\xAA\xCA\n",
       Focus::kText, std::nullopt, "日本 かな\r\n"},
      {"Gb2312", "Subject: i\nContent-Type: text/plain; charset=gb2312\nContent-Transfer-Encoding: 8bit\n\n\xD6\xD0\xCE\xC4\n",
       Focus::kText, std::nullopt, "中文\r\n"},
      // windows-1252, whose 0x93 and 0x94 are quotation marks code page
      // 932 has.
      {"Latin1IsWindows1252", "Subject: j\nContent-Type: text/plain; charset=latin1\nContent-Transfer-Encoding: 8bit\n\n"
                              "\x93quoted\x94\n",
       Focus::kText, std::nullopt, "\x81\x67quoted\x81\x68\r\n", std::nullopt,
       "both readers take latin1 for ISO-8859-1; the WHATWG table (browsers) reads it as windows-1252"},
      {"Windows1251", "Subject: k\nContent-Type: text/plain; charset=\"windows-1251\"\nContent-Transfer-Encoding: 8bit\n\n"
                      "\xCF\xF0\xE8\xE2\xE5\xF2\n",
       Focus::kText, std::nullopt, "\x84\x50\x84\x82\x84\x79\x84\x72\x84\x75\x84\x84\r\n"},
      // Never decoded: one replacement character for the whole text.
      {"Iso2022KrIsReplacement", "Subject: l\nContent-Type: text/plain; charset=iso-2022-kr\n\n\x1B\x24\x29\x43\x0E\x47\x51\x0F\n",
       Focus::kText, std::nullopt, "〓"},
      {"EncodedWordInGbk", "Subject: =?gb2312?B?1tDOxA==?=\n\nx\n", Focus::kSubject, "中文"},
  });
}

// 8-bit bytes under no usable label.
TEST_F(WorldMailReadingTest, EightBitTextWithoutAUsableCharset) {
  ExpectReadAsTheReadersReadThem({
      {"Utf8WithoutLabel", "Subject: m\n\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\n",
       Focus::kText, std::nullopt, "日本語テキスト\r\n"},
      {"Utf8UnderUsAscii", "Subject: n\nContent-Type: text/plain; charset=us-ascii\n\nEnvoy\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\n",
       Focus::kText, std::nullopt, "Envoy〓 日本\r\n"},
      {"ShiftJisUnderUsAscii", "Subject: o\nContent-Type: text/plain; charset=us-ascii\n\n\x93\xFA\x96\x7B\n",
       Focus::kText, std::nullopt, "日本\r\n", std::nullopt,
       "the readers give replacement characters; Japanese mail of the old form is raw Shift_JIS"},
      {"EucJpUnderIso2022Jp", "Subject: p\nContent-Type: text/plain; charset=iso-2022-jp\n\n\xC6\xFC\xCB\xDC\xB8\xEC\n",
       Focus::kText, std::nullopt, "日本語\r\n", std::nullopt,
       "the readers give replacement characters; Japanese senders put EUC-JP under this label"},
      {"Utf8Subject", "Subject: \xE6\x97\xA5\xE6\x9C\xAC\n\nx\n", Focus::kSubject, "日本"},
      // Neither UTF-8 nor Shift_JIS: no user-defined character, no lone lead.
      {"BrokenSubjectBytes", "Subject: a\xF0\x40" "b\xFF" "c\x82\n\nx\n", Focus::kSubject, "a〓@b〓c〓"},
  });
}

// An "=" that starts no escape is kept.
TEST_F(WorldMailReadingTest, QuotedPrintableStrayEquals) {
  ExpectReadAsTheReadersReadThem({
      {"StrayEquals", "Subject: q\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
                      "a=b and 1+1=2, =3D, soft=\nbreak\n",
       Focus::kText, std::nullopt, "a=b and 1+1=2, =, softbreak\r\n"},
  });
}

// HTML as text: what the head, a title, a style or a script holds is no
// text.
TEST_F(WorldMailReadingTest, HtmlAsText) {
  ExpectReadAsTheReadersReadThem({
      {"HeadTitleStyleScript",
       "Subject: r\nContent-Type: text/html\n\n<html><head><title>The title</title><style>p{color:red}</style></head>"
       "<body><p>Hello</p><script>alert(1)</script><p>world</p></body></html>\n",
       Focus::kText, std::nullopt, "Hello\r\nworld\r\n"},
      {"TitleOutsideHead", "Subject: s\nContent-Type: text/html\n\n<title>Alone</title><p>text</p>\n", Focus::kText,
       std::nullopt, "text\r\n"},
      {"HeadWithoutItsEnd", "Subject: t\nContent-Type: text/html\n\n<html><head><title>T</title><body>the body</body>\n",
       Focus::kText, std::nullopt, "the body\r\n"},
  });
}

// Damaged multiparts give what can be read.
TEST_F(WorldMailReadingTest, DamagedMultiparts) {
  ExpectReadAsTheReadersReadThem({
      {"DelimiterPrefixIsNoDelimiter",
       "Subject: u\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
       "one\n--bx\ntwo\n--b\nContent-Type: application/octet-stream; name=f.bin\n\nff\n--b--\n",
       Focus::kText, std::nullopt, "one\r\n--bx\r\ntwo", Files{{"f.bin", "ff"}}},
      {"NestedLongerBoundary",
       "Subject: v\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
       "Content-Type: multipart/alternative; boundary=b2\n\n--b2\nContent-Type: text/plain\n\ninner text\n--b2--\n"
       "--b\nContent-Type: application/octet-stream; name=g.bin\n\ngg\n--b--\n",
       Focus::kFiles, std::nullopt, "inner text", Files{{"g.bin", "gg"}}},
      {"NoFinalBoundary",
       "Subject: w\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
       "kept\n--b\nContent-Type: image/png; name=p.png\nContent-Transfer-Encoding: base64\n\niVBORw0KGgoAAQ==\n",
       Focus::kFiles, std::nullopt, "kept", Files{{"p.png", kPng}}},
      // The whole file is stored; the cut one is not.
      {"WholeFileBeforeACutOne",
       "Subject: x\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
       "Content-Type: image/png; name=whole.png\nContent-Transfer-Encoding: base64\n\niVBORw0KGgoAAQ==\n--b\n"
       "Content-Type: image/png; name=cut.png\nContent-Transfer-Encoding: base64\n\niVBORw0KGgoAA\n--b--\n",
       Focus::kFiles, std::nullopt, std::nullopt, Files{{"whole.png", kPng}}},
  });
}

// The original functions on the same kinds of mail: the subject rule, the
// loose name, where the header ends and which line delimits keep to the
// new reading; the rest of their results stay as they were (the stored
// file with the server's lines, a stray "=" dropped).
TEST_F(WorldMailReadingTest, OriginalFunctionsOnLooseMail) {
  m_server.Deliver("alice", CrLf("Subject:Hello\nContent-Type: application/pdf; name=\n\t\"report.pdf\"\n"
                                 "Content-Transfer-Encoding: base64\n\nJVBERg==\n"));
  m_server.Deliver("alice", CrLf("Subject: b\nContent-Type: application/octet-stream; name = \"a b.dat\"\n"
                                 "Content-Transfer-Encoding: base64\n\nAAEC\n"));
  m_server.Deliver("alice", CrLf("Subject: c\nFrom: x@example.com\nno colon here\nrest\n"));
  m_server.Deliver("alice", CrLf("Subject: d\nContent-Type: multipart/mixed; boundary=b\n\npre\n--bx\nmore\n--b\n\npart\n--b--\n"));
  m_server.Deliver("alice", CrLf("Subject: e\nContent-Transfer-Encoding: quoted-printable\n\na=b=3D\n"));
  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1);
  const std::string mail = m_home.Path() + "/MAIL/";
  const std::string temp = m_home.Path() + "/MAIL_TEMP/";
  EXPECT_EQ(TakeText(RecvPopSubject(1)), "Hello");
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), temp + "report.pdf");
  EXPECT_EQ(ReadFileOrEmpty(temp + "report.pdf"), "%PDF");
  EXPECT_TRUE(ReadFileOrEmpty(mail + "Hello.eml").starts_with("+OK"));
  EXPECT_TRUE(ReadFileOrEmpty(mail + "Hello.eml").ends_with("\r\n.\r\n"));
  // The extensions' name for the same subject, and their form of the file.
  EXPECT_EQ(SplitLines(TakeText(RecvPopMailFiles(1)), "\r\n")[0], mail + "Hello (2).eml");
  EXPECT_TRUE(ReadFileOrEmpty(mail + "Hello (2).eml").starts_with("Subject:Hello\r\n"));
  EXPECT_EQ(TakeText(RecvPopMailFile(2)), temp + "a b.dat");
  EXPECT_EQ(ReadFileOrEmpty(temp + "a b.dat"), std::string("\0\x01\x02", 3));
  EXPECT_EQ(TakeText(RecvPopSubject(3)), "c");
  EXPECT_EQ(TakeText(RecvPopMail(3)), "no colon here\r\nrest\r\n.\r\n");
  EXPECT_EQ(TakeText(RecvPopMail(4)), "pre\r\n--bx\r\nmore\r\n");
  EXPECT_EQ(TakeText(RecvPopMail(5)), "ab=\r\n.\r\n");
  EXPECT_EQ(DisConnectPopServer(), 1);
}

}  // namespace
