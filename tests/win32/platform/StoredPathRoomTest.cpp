// Files stored in a deep base folder on Windows, through tarvex.dll as a
// host loads it: the names are shortened so that the whole path of every
// stored file, the one handed back included, fits in MAX_PATH, counted in
// UTF-16 units as Windows counts it (a double-byte character is one). A
// host that opens files with the plain calls, as most do, can open it. A
// folder too deep for the plain calls to make, and a temporary file whose
// name is longer than the final one, still work.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

#include "platform/FileSystem.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

std::wstring Wide(const std::string& cp932) {
  const int n = ::MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), wide.data(), n);
  return wide;
}

std::string Repeated(const std::string& piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The base folder for the test's lifetime, set where the library reads it
// (the wide environment: the path holds Japanese).
class CBaseFolder {
 public:
  explicit CBaseFolder(const std::string& path) { ::SetEnvironmentVariableW(L"TARVEX_HOME", Wide(path).c_str()); }
  ~CBaseFolder() { ::SetEnvironmentVariableW(L"TARVEX_HOME", nullptr); }
  CBaseFolder(const CBaseFolder&) = delete;
  CBaseFolder& operator=(const CBaseFolder&) = delete;
};

class CDll {
 public:
  using ConnectPopServer_t = int32_t(__stdcall*)(int32_t, const char*, const char*, const char*);
  using NumberedText_t = char*(__stdcall*)(int32_t);
  using NoArgument_t = int32_t(__stdcall*)();

  CDll() {
    // The build's path is a Linux one under Wine; its drive Z: is the root.
    std::string path = TARVEX_DLL_PATH;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    m_hModule = ::LoadLibraryA(path.c_str());
    if (m_hModule == nullptr) return;
    ConnectPopServer = reinterpret_cast<ConnectPopServer_t>(Export("ConnectPopServer"));
    RecvPopMailFile = reinterpret_cast<NumberedText_t>(Export("RecvPopMailFile"));
    DisConnectPopServer = reinterpret_cast<NoArgument_t>(Export("DisConnectPopServer"));
  }
  ~CDll() {
    if (m_hModule != nullptr) ::FreeLibrary(m_hModule);
  }
  CDll(const CDll&) = delete;
  CDll& operator=(const CDll&) = delete;
  bool IsLoaded() const { return ConnectPopServer && RecvPopMailFile && DisConnectPopServer; }

  // A host string's bytes; the string is freed.
  static std::string Take(char* text) {
    if (text == nullptr) return {};
    std::string bytes(text, ::SysStringByteLen(reinterpret_cast<BSTR>(text)));
    ::SysFreeString(reinterpret_cast<BSTR>(text));
    return bytes;
  }

  ConnectPopServer_t ConnectPopServer = nullptr;
  NumberedText_t RecvPopMailFile = nullptr;
  NoArgument_t DisConnectPopServer = nullptr;

 private:
  void* Export(const char* name) { return reinterpret_cast<void*>(::GetProcAddress(m_hModule, name)); }
  HMODULE m_hModule = nullptr;
};

bool IsFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

struct DeepCase {
  const char* label;
  size_t nBaseUnits;    // the base folder's length
  size_t nNamePairs;    // "資料" kept from the attachment's name
  size_t nSubjectKept;  // characters kept from the subject
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.label; }

class StoredPathRoomTest : public ::testing::TestWithParam<DeepCase> {};

TEST_P(StoredPathRoomTest, NamesInADeepBaseFolderFitThePath) {
  const DeepCase& c = GetParam();
  CTempDir temp;
  // Of them 60 double-byte characters (so 60 more bytes than units).
  std::string base = temp.Path() + "\\" + Repeated("深", 60);
  const size_t units = Wide(base).size() + 1;
  ASSERT_LT(units, c.nBaseUnits);
  base += "\\" + std::string(c.nBaseUnits - units, 'd');
  ASSERT_EQ(Wide(base).size(), c.nBaseUnits);
  const CBaseFolder home(base);

  const std::string subject(250, 's');
  const std::string name = Repeated("資料", 50) + ".pdf";  // 104 characters, 204 bytes
  CScriptedServer server;
  server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Send("+OK\r\n");
  server.ExpectLine("retr 1")
      .Send("+OK\r\nSubject: " + subject + "\r\nContent-Type: application/octet-stream; name=\"" + name +
            "\"\r\nContent-Transfer-Encoding: base64\r\n\r\ncGF5bG9hZA==\r\n.\r\n");
  server.ExpectLine("quit").Send("+OK\r\n").Close();
  server.Start();

  CDll dll;
  ASSERT_TRUE(dll.IsLoaded()) << TARVEX_DLL_PATH;
  ASSERT_EQ(dll.ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  const std::string stored = CDll::Take(dll.RecvPopMailFile(1));
  EXPECT_EQ(dll.DisConnectPopServer(), 1);

  // Both paths end exactly at the limit: nothing is cut that would fit.
  const std::string file = base + "\\MAIL_TEMP\\" + Repeated("資料", c.nNamePairs) + ".pdf";
  EXPECT_EQ(stored, file);
  EXPECT_EQ(Wide(stored).size(), 259u);
  std::string content;
  EXPECT_TRUE(Platform::ReadWholeFile(file, content));
  EXPECT_EQ(content, "payload");
  const std::string message = base + "\\MAIL\\" + std::string(c.nSubjectKept, 's') + ".eml";
  EXPECT_TRUE(IsFile(message)) << message;
  EXPECT_EQ(Wide(message).size(), 259u);
  EXPECT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StoredPathRoomTest,
    ::testing::Values(
        // "\MAIL_TEMP\" leaves 260 - 211 - 1 = 48 characters: the extension
        // and 44 of the name; "\MAIL\" and ".eml" leave 260 - 206 - 4 - 1.
        DeepCase{"NamesShortened", 200, 22, 49},
        // MAIL_TEMP (248 units) is past the plain form's folder limit, and
        // the temporary files beside the final names past MAX_PATH.
        DeepCase{"PastThePlainLimits", 238, 3, 11}),
    [](const ::testing::TestParamInfo<DeepCase>& info) { return std::string(info.param.label); });

}  // namespace
