// The retrieval exports: RecvPopMail gives a message's content as Shift_JIS
// text; RecvPopMailFile stores the message as it was received in MAIL and
// the file it carries in MAIL_TEMP, both under the base folder.
//
// Stored names. The subject and the attachment name come from the sender,
// so only what follows their last "\", "/" or ":" (searched character by
// character in code page 932) is used, and a name that is still not a plain
// file name (empty, "." or "..", or holding a "/" or NUL byte that a
// double-byte character hid from the search) is never used as one: the
// message file then gets an empty name part (".eml", the same as a message
// without a Subject field), and the attachment counts as absent. Every file
// therefore lands directly inside its folder.
//
// Write failures. A file that cannot be created or written (a name the file
// system refuses, a full disk, no base folder) fails the call: the status
// line "ファイル保存失敗[path]", g_popSucceeded cleared, an empty result. The
// attachment's status line is reported only once its file is written.
#include <string>
#include <string_view>

#include "api/ConnectionState.h"
#include "api/ExportTexts.h"
#include "api/Globals.h"
#include "api/JapaneseText.h"
#include "mime/ReceivedMessage.h"
#include "common/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/HostString.h"
#include "pop3/PopClient.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

constexpr const char* kMailFolderName = "MAIL";
constexpr const char* kAttachmentFolderName = "MAIL_TEMP";

// What follows the last "\", "/" or ":" of a name from the sender.
std::string ReduceToFileName(std::string_view name) {
  return std::string(name.substr(Common::Cp932AfterLastOf(name, "\\/:")));
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Fetches and parses message 'number'; false (reported, run marked failed)
// when it cannot be fetched.
bool FetchMessage(int32_t number, std::string& retrieved, CReceivedMessage& message) {
  if (!g_popClient.Retrieve(number, retrieved)) {
    ReportStatus(g_dlgMsg, "メール取得失敗 No.%d", static_cast<int>(number));
    g_popSucceeded = 0;
    return false;
  }
  // The server's status line loads as a nameless field; the result of the
  // load is not needed: a damaged message gives what could be read.
  message.Load(retrieved.data(), static_cast<int32_t>(retrieved.size()));
  return true;
}

bool StoreFile(const std::string& path, std::string_view bytes) {
  if (Platform::WriteWholeFile(path, bytes)) return true;
  ReportStatus(g_dlgMsg, "ファイル保存失敗[%s]", path.c_str());
  g_popSucceeded = 0;
  return false;
}

}  // namespace

extern "C" {

TARVEX_API char* RecvPopMail(int32_t number) {
  if (!LibraryUsable()) return EmptyHostString();
  try {
    std::string retrieved;
    CReceivedMessage message;
    if (!FetchMessage(number, retrieved, message)) return EmptyHostString();
    std::string content;
    message.GetContent(content);
    content.resize(content.find('\0') == std::string::npos ? content.size() : content.find('\0'));
    std::string text;
    Iso2022JpToSjis(content, text);
    return Platform::AllocHostString(text);
  } catch (...) {
    g_popSucceeded = 0;
    return EmptyHostString();
  }
}

TARVEX_API char* RecvPopMailFile(int32_t number) {
  if (!LibraryUsable()) return EmptyHostString();
  try {
    std::string base;
    std::string mailFolder;
    std::string attachmentFolder;
    const bool haveBase = Platform::GetBaseFolder(base);
    if (haveBase) {
      mailFolder = Platform::JoinPath(base, kMailFolderName);
      attachmentFolder = Platform::JoinPath(base, kAttachmentFolderName);
      Platform::CreateFolder(mailFolder);
      Platform::CreateFolder(attachmentFolder);
    }

    std::string retrieved;
    CReceivedMessage message;
    if (!FetchMessage(number, retrieved, message)) return EmptyHostString();

    // The message file, named by the subject.
    std::string namePart;
    const auto subject = message.FindField("Subject");
    if (subject != message.m_fields.end()) {
      namePart = ReduceToFileName(subject->m_strValue);
      if (!IsPlainFileName(namePart)) namePart.clear();
    }
    const std::string messageFile = namePart + ".eml";
    if (!haveBase) {
      // No folder to store into.
      ReportStatus(g_dlgMsg, "ファイル保存失敗[%s]", messageFile.c_str());
      g_popSucceeded = 0;
      return EmptyHostString();
    }
    if (!StoreFile(Platform::JoinPath(mailFolder, messageFile), retrieved)) return EmptyHostString();

    // The file the message carries: the whole decoded content, named by the
    // "name" parameter of the message's own Content-Type.
    const std::string attachmentName = message.HasAttachment() ? ReduceToFileName(message.GetName()) : std::string();
    if (!IsPlainFileName(attachmentName)) {
      ReportStatus(g_dlgMsg, "添付ファイルがありませんでした No.%d", static_cast<int>(number));
      g_popSucceeded = 0;
      return EmptyHostString();
    }
    std::string content;
    message.GetContent(content);
    const std::string attachmentPath = Platform::JoinPath(attachmentFolder, attachmentName);
    if (!StoreFile(attachmentPath, content)) return EmptyHostString();
    ReportStatus(g_dlgMsg, "No.%d 添付ファイル[%s]", static_cast<int>(number), attachmentPath.c_str());
    return Platform::AllocHostString(attachmentPath);
  } catch (...) {
    g_popSucceeded = 0;
    return EmptyHostString();
  }
}

}  // extern "C"
