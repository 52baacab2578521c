// The retrieval exports: RecvPopMail gives a message's content as Shift_JIS
// text; RecvPopMailFile stores the message as it was received in MAIL and
// the file it carries in MAIL_TEMP, both under the base folder.
//
// Stored names. The subject and the attachment name come from the sender:
// both go through Common::MakeStoredFileName (what follows the last "\",
// "/" or ":", control characters and leading blanks as "_", shortened to
// fit). A name with nothing usable left is never used as one: the message
// file then gets an empty name part (".eml", the same as a message without
// a Subject field), and the attachment is stored as "attachment" (one
// without any name counts as absent). Every file therefore lands directly
// inside its folder, which is opened once, refused when a link stands in
// its place (Platform::CStoreFolder).
//
// Incomplete content. A file whose base64 content was cut inside a group,
// or has more base64 data after its padding, is not stored (the message
// file is, as it came): "添付ファイル不完全 No.n", g_popSucceeded cleared,
// an empty result, and an earlier file of that name stays as it was.
//
// Write failures. A file that cannot be created or written (a name the file
// system refuses, a full disk, no base folder) fails the call: the status
// line "ファイル保存失敗[path]", g_popSucceeded cleared, an empty result. The
// attachment's status line is reported only once its file is written.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/ExportFrame.h"
#include "api/RetrievalSupport.h"
#include "api/UnicodeCall.h"
#include "codec/Flowed.h"
#include "codec/HeaderText.h"
#include "codec/Iso2022Jp.h"
#include "common/AsciiText.h"
#include "mime/ReceivedMessage.h"
#include "common/StoredFileName.h"
#include "mime/MimeDefect.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/HostString.h"
#include "platform/StoreFolder.h"
#include "pop3/PopClient.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

using Retrieval::kAttachmentFolderName;
using Retrieval::kMailFolderName;
using Retrieval::kMessageExtension;
using Retrieval::StoredName;
using Retrieval::StoreFile;

// The name of the file a single-part message carries, as Shift_JIS: the
// "name" of its own Content-Type in any of its forms (RFC 2231 name*= or
// sections, an encoded word, raw Shift_JIS); empty when it has none.
std::string AttachmentName(const CMimeFieldList& message) {
  const auto contentType = message.FindField("Content-Type");
  std::string name;
  if (contentType == message.m_fields.end()) return name;
  Codec::FindParameterAsSjis(contentType->m_strValue, "name", name);
  return name;
}

// The content of a part that declares format=flowed, its soft breaks
// rejoined (the sender cut only lines the protocol would not carry), in
// 'rejoined'; false, and 'rejoined' untouched, for any other part.
bool RejoinFlowed(const CReceivedMessage& message, std::string_view content, std::string& rejoined) {
  const auto contentType = message.FindField("Content-Type");
  if (contentType == message.m_fields.end()) return false;
  std::string format;
  std::string delsp;
  Codec::FindParameterAsSjis(contentType->m_strValue, "format", format);
  if (!Common::EqualsIgnoringAsciiCase(format, "flowed")) return false;
  Codec::FindParameterAsSjis(contentType->m_strValue, "delsp", delsp);
  // The end-of-data line that the content keeps is no line of the text.
  const std::string_view kEndLine = ".\r\n";
  const bool bEndLine = content.ends_with("\r\n.\r\n") || content == kEndLine;
  rejoined = Codec::DecodeFlowed(content.substr(0, content.size() - (bEndLine ? kEndLine.size() : 0)),
                                 Common::EqualsIgnoringAsciiCase(delsp, "yes"));
  if (bEndLine) rejoined += kEndLine;
  return true;
}

}  // namespace

extern "C" {

TARVEX_API char* RecvPopMail(int32_t number) {
  const auto failureLine = [number] { Retrieval::ReportFetchFailure(number); };
  return ExportFrame::Run(ExportRole::kPopCall, "RecvPopMail", failureLine, [number](CExportRun& run) -> char* {
    Retrieval::FetchedMessage fetched;
    CReceivedMessage message;
    if (!Retrieval::FetchMessage(run, number, fetched)) return EmptyHostString();
    Retrieval::ParseInPlace(fetched, message, Retrieval::Reading::kOriginal);
    std::string& retrieved = fetched.strReply;
    const std::string_view decoded = message.ContentView();
    std::string_view content = decoded.substr(0, decoded.find('\0'));
    std::string rejoined;
    if (RejoinFlowed(message, content, rejoined)) content = rejoined;
    // The text is converted into the reply's own bytes, from their start
    // on (the status line and the header are no longer needed; the output
    // never overtakes what it reads), and the reply becomes the host's
    // string: the message is held once. A reply too short for the room
    // the host string needs before the text is converted into a new one.
    const auto start = reinterpret_cast<uintptr_t>(retrieved.data());
    const auto at = reinterpret_cast<uintptr_t>(content.data());
    const bool bInReply = at >= start && at - start <= retrieved.size();
    const size_t from = bInReply ? static_cast<size_t>(at - start) : 0;
    const size_t room = Platform::kHostStringHeadRoom;
    // The content was cut at its first NUL above: the codec takes it whole.
    const auto convert = [&content](char* out) {
      size_t written = 0;
      Codec::WriteIso2022JpAsSjis(out, content, written);
      return written;
    };
    if ((bInReply && from > room) || (!bInReply && retrieved.size() > room + content.size())) {
      const size_t written = convert(retrieved.data() + room);
      return Platform::AdoptHostString(std::move(retrieved), written);
    }
    return Platform::AllocHostString(content.size(), convert);
  });
}

TARVEX_API char* RecvPopMailFile(int32_t number) {
  const auto failureLine = [number] { Retrieval::ReportFetchFailure(number); };
  return ExportFrame::Run(ExportRole::kPopCall, "RecvPopMailFile", failureLine, [number](CExportRun& run) -> char* {
    std::string base;
    const bool haveBase = Platform::GetBaseFolder(base);
    Platform::CStoreFolder mailFolder;
    Platform::CStoreFolder attachmentFolder;
    std::string mailFolderPath;
    std::string attachmentFolderPath;
    Retrieval::OpenStoreFolder(base, haveBase, kMailFolderName, mailFolder, mailFolderPath);
    Retrieval::OpenStoreFolder(base, haveBase, kAttachmentFolderName, attachmentFolder, attachmentFolderPath);

    Retrieval::FetchedMessage fetched;
    if (!Retrieval::FetchMessage(run, number, fetched)) return EmptyHostString();

    // The message file, named by the subject, is stored as it came before
    // the one parse decodes the content into the reply's own bytes.
    // Reduced only once it is Shift_JIS: in ISO-2022-JP a "/" can be half
    // of a kanji, and different subjects share their escape bytes.
    const std::string namePart =
        StoredName(Codec::HeaderValueAsSjis(Retrieval::SubjectWithoutLeadingBlanks(fetched.Message())),
                   Common::kMaxStoredNameBytes - kMessageExtension.size(), mailFolderPath);
    const std::string messageFile = namePart + std::string(kMessageExtension);
    if (!haveBase) {
      // No folder to store into.
      run.Fail(StatusLines::kSaveFailed, messageFile.c_str());
      return EmptyHostString();
    }
    // Replaced whole, in one step: another job storing the same name at the
    // same time leaves one complete version, never a mix.
    if (!StoreFile(run, mailFolder, mailFolderPath, messageFile, fetched.strReply)) return EmptyHostString();

    // The raw reply is stored already: the content replaces it where it
    // lies and is written from there, so the message is held only once.
    CReceivedMessage message;
    Retrieval::ParseInPlace(fetched, message, Retrieval::Reading::kOriginal);
    // The file the message carries: the whole decoded content, named by the
    // "name" parameter of the message's own Content-Type. A name given
    // with nothing usable in it ("..", "a/") still names a file: it is
    // stored as RecvPopMailFiles stores such a part.
    const std::string declaredName = AttachmentName(message);
    std::string attachmentName = StoredName(declaredName, Common::kMaxStoredNameBytes, attachmentFolderPath);
    if (attachmentName.empty() && !declaredName.empty()) attachmentName = Retrieval::kUnnamedAttachment;
    if (attachmentName.empty()) {
      run.Fail(StatusLines::kNoAttachment, static_cast<int>(number));
      return EmptyHostString();
    }
    if (HasIncompleteContent(message)) {
      run.Fail(StatusLines::kAttachmentIncomplete, static_cast<int>(number));
      return EmptyHostString();
    }
    if (!StoreFile(run, attachmentFolder, attachmentFolderPath, attachmentName, message.ContentView())) {
      return EmptyHostString();
    }
    const std::string attachmentPath = Platform::JoinPath(attachmentFolderPath, attachmentName);
    ReportStatus(g_dlgMsg, StatusLines::kAttachmentStored, static_cast<int>(number), attachmentPath.c_str());
    return LibraryTextResult(attachmentPath);
  });
}

}  // extern "C"
