// RecvPopMailFiles: the message itself in MAIL and every file
// it carries in MAIL_TEMP, whatever its structure. Unlike RecvPopMailFile
// nothing stored earlier is overwritten: a name already in the folder gets
// " (2)", " (3)", ... before its extension, each claimed in one step, so
// jobs storing at the same time never share a name or replace a file.
//
// An attachment whose content was cut (a base64 group without its end, or
// more base64 data after the padding) is not written and the run is marked
// failed, so that a host does not delete a mail whose file it never got; the
// other files are written all the same.
#include <cstdint>
#include <string>
#include <vector>

#include "api/ExportFrame.h"
#include "api/RetrievalSupport.h"
#include "api/UnicodeCall.h"
#include "mime/MessageContents.h"
#include "mime/MimeDefect.h"
#include "mime/MimePart.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/HostString.h"
#include "platform/StoreFolder.h"
#include "pop3/PopClient.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

// A crafted message can hold any number of tiny parts; a folder with more
// than this from one mail helps no one.
constexpr size_t kMaxAttachments = 1000;

}  // namespace

extern "C" {

TARVEX_API char* RecvPopMailFiles(int32_t number) {
  const auto failureLine = [number] { Retrieval::ReportFetchFailure(number); };
  return ExportFrame::Run(ExportRole::kPopCall, "RecvPopMailFiles", failureLine, [number](CExportRun& run) -> char* {
    std::string base;
    const bool haveBase = Platform::GetBaseFolder(base);
    Platform::CStoreFolder mailFolder;
    Platform::CStoreFolder attachmentFolder;
    std::string mailFolderPath;
    std::string attachmentFolderPath;
    Retrieval::OpenStoreFolder(base, haveBase, Retrieval::kMailFolderName, mailFolder, mailFolderPath);
    Retrieval::OpenStoreFolder(base, haveBase, Retrieval::kAttachmentFolderName, attachmentFolder,
                               attachmentFolderPath);

    Retrieval::FetchedMessage fetched;
    if (!Retrieval::FetchMessage(run, number, fetched)) return EmptyHostString();

    // Reduced to a file name only once decoded: in ISO-2022-JP a "/" can be
    // half of a kanji. Without a usable subject the name is "no-subject",
    // so that the numbers stay before the extension.
    const std::string subject =
        MessageContents::HeaderTextAsCp932(Retrieval::SubjectWithoutLeadingBlanks(fetched.Message())).strText;
    std::string namePart = Retrieval::StoredName(
        subject, Common::kMaxStoredNameBytes - Retrieval::kMessageExtension.size() - 8, mailFolderPath);
    if (namePart.empty()) namePart = Retrieval::kNoSubjectName;
    const std::string messageFile = namePart + std::string(Retrieval::kMessageExtension);
    if (!haveBase) {
      run.Fail(StatusLines::kSaveFailed, messageFile.c_str());
      return EmptyHostString();
    }
    // The message itself, as any mail program opens it (CR LF lines, the
    // dot-stuffing undone, without the server's status line and end line),
    // stored before the one parse decodes contents into the reply's bytes.
    std::string messagePath;
    if (!Retrieval::StoreNewFile(run, mailFolder, mailFolderPath, messageFile, fetched.Message(), messagePath)) {
      return EmptyHostString();
    }
    ReportStatus(g_dlgMsg, StatusLines::kMailStored, static_cast<int>(number), messagePath.c_str());
    CMimePart message;
    Retrieval::ParseInPlace(fetched, message, Retrieval::Reading::kExtensions);

    std::string result = messagePath;
    const std::vector<const CMimePart*> attachments = MessageContents::FindAttachments(message);
    for (size_t i = 0; i < attachments.size() && i < kMaxAttachments; ++i) {
      const CMimePart& part = *attachments[i];
      // Room for " (n)" before the extension.
      std::string name = Retrieval::StoredName(MessageContents::AttachmentNameOf(part), Common::kMaxStoredNameBytes - 8,
                                               attachmentFolderPath);
      if (name.empty()) name = Retrieval::kUnnamedAttachment;
      if (HasIncompleteContent(part)) {
        run.Fail(StatusLines::kAttachmentCut, name.c_str(), static_cast<int>(number));
        continue;
      }
      std::string content;
      part.GetContent(content);
      std::string path;
      if (!Retrieval::StoreNewFile(run, attachmentFolder, attachmentFolderPath, name, content, path)) continue;
      ReportStatus(g_dlgMsg, StatusLines::kAttachmentStored, static_cast<int>(number), path.c_str());
      result += "\r\n";
      result += path;
    }
    if (attachments.size() > kMaxAttachments) {
      ReportStatus(g_dlgMsg, StatusLines::kAttachmentsLeftOut,
                   static_cast<unsigned long>(attachments.size() - kMaxAttachments),
                   static_cast<int>(number));
    }
    return LibraryTextResult(result);
  });
}

}  // extern "C"
