// DialFirstEntry over a dialer that behaves like the Remote Access Service:
// numbered error codes, a handle left by a failed dial, the system's error
// text. No operating system is involved, so this runs on every platform.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "dialup/DialUp.h"
#include "dialup/RasConnection.h"
#include "platform/Dialer.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"
#include "ui/WindowBackends.h"

namespace {

// Runs DialFirstEntry, and the hang-up when the progress window closes, against a scripted dialer.
// A test fills in entry names, settings and error codes, dials, then compares the return value,
// the status lines and the ordered call log. The dialer and the connections it creates write to
// one shared record, so the log shows the order of steps across both. A connection can stay in
// g_rasConn after the dial returns, so it must be released while the dialer still exists.
constexpr int kErrorCannotFindPhonebookEntry = 623;
constexpr int kErrorLineBusy = 676;

// Filled by position in the tests: user, password, domain, local number, then the two error codes.
// A nonzero code makes the matching read fail with that value.
struct FakeEntry {
  std::string strUser, strPassword, strDomain, strLocalNumber;
  int nParamsError = 0;
  int nPropertiesError = 0;
};

// What the fake saw, shared with the connections it hands out.
struct DialerRecord {
  std::vector<std::string> calls;  // "params isp", "properties isp", "dial isp", "hangup", "release"
  Platform::RasDialParams dialled;
  // A copy taken during HangUp, so a test can tell which status line was already there at that
  // moment, whatever is added later.
  std::vector<std::string> linesAtHangUp;
};

class CFakeConnection final : public Platform::IDialConnection {
 public:
  CFakeConnection(DialerRecord& record, std::string errorText) : m_record(record), m_strErrorText(std::move(errorText)) {}
  // Logging the destruction separately from HangUp lets a test tell a handle that was merely
  // dropped from one that was hung up first.
  ~CFakeConnection() override { m_record.calls.push_back("release"); }
  int HangUp() override {
    m_record.calls.push_back("hangup");
    m_record.linesAtHangUp = g_dlgMsg.m_lstStatus.Lines();
    return 0;
  }
  std::string ErrorText() const override { return m_strErrorText; }

 private:
  DialerRecord& m_record;
  std::string m_strErrorText;
};

class CFakeDialer final : public Platform::IDialer {
 public:
  std::vector<std::string> ListEntries() override { return m_names; }
  // An unknown name or a scripted error returns before params is touched. The entry name is not
  // filled in here, so the name seen later by Dial is the one the caller set.
  int ReadDialParams(const std::string& entryName, Platform::RasDialParams& params) override {
    m_record.calls.push_back("params " + entryName);
    const auto it = m_entries.find(entryName);
    if (it == m_entries.end()) return kErrorCannotFindPhonebookEntry;
    if (it->second.nParamsError != 0) return it->second.nParamsError;
    params.strUserName = it->second.strUser;
    params.strPassword = it->second.strPassword;
    params.strDomain = it->second.strDomain;
    params.strPhoneNumber = "stored dial number";  // the dial must replace it
    return 0;
  }
  int ReadEntryProperties(const std::string& entryName, Platform::RasEntryProperties& properties) override {
    m_record.calls.push_back("properties " + entryName);
    // at() throws for an unknown name, so this relies on ReadDialParams having turned such a name
    // away first.
    const FakeEntry& entry = m_entries.at(entryName);
    if (entry.nPropertiesError != 0) return entry.nPropertiesError;
    properties.strLocalPhoneNumber = entry.strLocalNumber;
    return 0;
  }
  int Dial(const Platform::RasDialParams& params, const Platform::RasEntryProperties&,
           std::unique_ptr<Platform::IDialConnection>& connection) override {
    m_record.calls.push_back("dial " + params.strEntryName);
    m_record.dialled = params;
    // The handle does not depend on m_nDialError: a failed dial can still leave a connection
    // behind, which the caller then has to release. Without a handle, connection stays as it was
    // passed in.
    if (m_bGivesHandle) connection = std::make_unique<CFakeConnection>(m_record, m_strErrorText);
    return m_nDialError;
  }

  std::vector<std::string> m_names;
  std::map<std::string, FakeEntry> m_entries;
  int m_nDialError = 0;
  bool m_bGivesHandle = true;
  std::string m_strErrorText;
  DialerRecord m_record;
};

class DialerTest : public ::testing::Test {
 protected:
  DialerTest() : m_home(true), m_clock(2006, 3, 7, 9, 5, 7) {
    SetDialerForTesting(&m_dialer);
    g_dlgMsg.SetBackendFactoryForTesting(&CreateHeadlessBackend);
    OpenProgressWindow(kTitleReceiving);
  }
  ~DialerTest() override {
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
    // The connection's destructor writes to m_dialer.m_record, so the release has to happen in
    // this body, before the members are destroyed.
    RasReleaseConnection(g_rasConn);
    g_rasConn = nullptr;
    SetDialerForTesting(nullptr);
  }

  static std::vector<std::string> Messages(const std::vector<std::string>& lines) {
    std::vector<std::string> messages;
    // The prefix is nine characters, so "09:05:07 busy" becomes "busy". A line shorter than that
    // would make substr throw.
    for (const std::string& line : lines) messages.push_back(line.substr(9));  // without "hh:mm:ss "
    return messages;
  }

  CTempDir m_home;
  CFakeClock m_clock;
  CFakeDialer m_dialer;
};

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// use only letters, digits and underscores.
struct DialerCase {
  const char* name;
  std::vector<std::string> names;
  FakeEntry entry;  // the entry "isp"
  int nDialError;
  bool bGivesHandle;
  const char* pszErrorText;
  int result;
  std::vector<std::string> messages;
  // The whole expected log, in order. A list that ends early, such as only "params isp", proves
  // that the later steps were not attempted.
  std::vector<std::string> calls;
};

class DialerOutcomeTest : public DialerTest, public ::testing::WithParamInterface<DialerCase> {};

TEST_P(DialerOutcomeTest, StepsAndStatusLines) {
  const DialerCase& c = GetParam();
  m_dialer.m_names = c.names;
  // The entry exists even when m_names is empty, so the name list alone decides whether anything
  // is dialled.
  m_dialer.m_entries["isp"] = c.entry;
  m_dialer.m_nDialError = c.nDialError;
  m_dialer.m_bGivesHandle = c.bGivesHandle;
  // Must be set before the dial, because each connection copies the text when it is created.
  m_dialer.m_strErrorText = c.pszErrorText;
  EXPECT_EQ(DialFirstEntry(g_dlgMsg), c.result);
  EXPECT_EQ(Messages(g_dlgMsg.m_lstStatus.Lines()), c.messages);
  EXPECT_EQ(m_dialer.m_record.calls, c.calls);
}

const FakeEntry kGoodEntry{"taro", "secret", "EXAMPLE", "03-1234-5678"};

// In the unreadable cases, 5 in the fifth place of the entry fails the parameters and 5 in the
// sixth fails the properties. The percent signs in the busy text would come out altered if it were
// ever used as a format string.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialerOutcomeTest,
    ::testing::Values(
        DialerCase{"EmptyPhoneBook", {}, kGoodEntry, 0, true, "", 0, {}, {}},
        DialerCase{"FirstEntryWithoutName", {"", "isp"}, kGoodEntry, 0, true, "", 0, {}, {}},
        DialerCase{"DialParamsUnreadable", {"isp"}, {"", "", "", "1", 5, 0}, 0, true, "", 0,
                   {"ダイアル設定取得失敗"}, {"params isp"}},
        DialerCase{"PropertiesUnreadable", {"isp"}, {"", "", "", "1", 0, 5}, 0, true, "", 0,
                   {"TEL設定取得失敗"}, {"params isp", "properties isp"}},
        DialerCase{"Connected", {"isp"}, kGoodEntry, 0, true, "", 1,
                   {"ダイアル中...[03-1234-5678]", "接続成功"}, {"params isp", "properties isp", "dial isp"}},
        DialerCase{"EmptyLocalNumberIsDialledAllTheSame", {"isp"}, {"u", "p", "", "", 0, 0}, 0, true, "", 1,
                   {"ダイアル中...[]", "接続成功"}, {"params isp", "properties isp", "dial isp"}},
        DialerCase{"BusyLineShowsTheSystemTextUnchanged", {"isp"}, kGoodEntry, kErrorLineBusy, true,
                   "回線が話し中です (100% %s %n)", 0,
                   {"ダイアル中...[03-1234-5678]", "回線が話し中です (100% %s %n)"},
                   {"params isp", "properties isp", "dial isp"}},
        DialerCase{"FailureWithoutHandleStillSaysSo", {"isp"}, kGoodEntry, kErrorLineBusy, false, "", 0,
                   {"ダイアル中...[03-1234-5678]", "ダイアル失敗"}, {"params isp", "properties isp", "dial isp"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(DialerTest, OnlyTheFirstEntryIsDialledWithItsCredentialsAndLocalNumber) {
  m_dialer.m_names = {"first isp", "second"};
  m_dialer.m_entries["first isp"] = kGoodEntry;
  // Every value differs from the first entry's, so a mix-up between the two would show in the
  // checks below.
  m_dialer.m_entries["second"] = FakeEntry{"jiro", "other", "", "9999"};
  ASSERT_EQ(DialFirstEntry(g_dlgMsg), 1);
  EXPECT_EQ(m_dialer.m_record.calls,
            (std::vector<std::string>{"params first isp", "properties first isp", "dial first isp"}));
  const Platform::RasDialParams& dialled = m_dialer.m_record.dialled;
  EXPECT_EQ(dialled.strEntryName, "first isp");
  EXPECT_EQ(dialled.strPhoneNumber, "03-1234-5678");  // the local number, not the stored dial number
  EXPECT_EQ(dialled.strUserName, "taro");
  EXPECT_EQ(dialled.strPassword, "secret");
  EXPECT_EQ(dialled.strDomain, "EXAMPLE");
  EXPECT_NE(g_rasConn, nullptr);
}

TEST_F(DialerTest, FailedDialIsHungUpAfterTheCloseLineAndReleasedByTheNextDial) {
  m_dialer.m_names = {"isp"};
  m_dialer.m_entries["isp"] = kGoodEntry;
  m_dialer.m_nDialError = kErrorLineBusy;
  m_dialer.m_strErrorText = "busy";
  ASSERT_EQ(DialFirstEntry(g_dlgMsg), 0);
  ASSERT_NE(g_rasConn, nullptr);

  EXPECT_EQ(CloseProgressWindow(1, 0), 1);
  // Stops the test here if no hang-up was recorded, since back() on an empty list is undefined.
  ASSERT_FALSE(m_dialer.m_record.linesAtHangUp.empty());
  EXPECT_EQ(Messages(m_dialer.m_record.linesAtHangUp).back(), "切断処理...");
  EXPECT_NE(g_rasConn, nullptr);  // kept until the next dial

  m_dialer.m_record.calls.clear();
  // With no names left the second call dials nothing, so the release it logs cannot depend on a
  // new connection replacing the old one.
  m_dialer.m_names.clear();
  OpenProgressWindow(kTitleReceiving);
  EXPECT_EQ(DialFirstEntry(g_dlgMsg), 0);
  EXPECT_EQ(g_rasConn, nullptr);
  EXPECT_EQ(m_dialer.m_record.calls, (std::vector<std::string>{"release"}));  // released, never hung up again
}

}  // namespace
