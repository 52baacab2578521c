// What the retrieval exports share: fetching one message and parsing it
// where it lies, its subject, the stored form of a sender's name, and
// storing a file with its failure line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/StoredFileName.h"

class CExportRun;
class CMimePart;
namespace Platform {
class CStoreFolder;
}

namespace Retrieval {

inline constexpr const char* kMailFolderName = "MAIL";
inline constexpr const char* kAttachmentFolderName = "MAIL_TEMP";
inline constexpr std::string_view kMessageExtension = ".eml";
// The stored name of an attachment without a usable name of its own.
inline constexpr const char* kUnnamedAttachment = "attachment";
// RecvPopMailFiles' name part of a mail without a usable subject.
inline constexpr const char* kNoSubjectName = "no-subject";

// A RETR reply, held once: the status line, the message with the
// dot-stuffing undone, and the end-of-data line, exactly as received.
struct FetchedMessage {
  std::string strReply;
  size_t nStatusLineBytes = 0;

  // The message between the status line and the end-of-data line.
  std::string_view Message() const;
};

// Fetches message 'number'. False, with the run failed by its own line
// (the fetching exports' "メール取得失敗 No.n"), when it cannot be fetched.
bool FetchMessage(CExportRun& run, int32_t number, FetchedMessage& fetched);

// How a message is read. The original functions parse the end-of-data
// line as the last line of the message (RecvPopMail's text and
// RecvPopMailFile's file have always kept it) and drop a quoted-printable
// "=" that starts no escape; the extensions leave the line out and keep
// such an "=", as today's readers do.
enum class Reading { kOriginal, kExtensions };

void ParseInPlace(FetchedMessage& fetched, CMimePart& message, Reading eReading);

// The Subject's value as written in a header (the one rule of
// MimeFieldValueAsWritten), and without the blanks in front as decoded
// texts and stored names take it.
std::string SubjectAsWritten(std::string_view header);
std::string SubjectWithoutLeadingBlanks(std::string_view header);

// The fetching exports' own failure line.
void ReportFetchFailure(int32_t number);

// The stored form of a name from the sender; empty when none is usable.
// 'folder' is where it is stored (see Common::MakeStoredFileName).
std::string StoredName(std::string_view name, size_t maxBytes = Common::kMaxStoredNameBytes,
                       std::string_view folder = {});

// The folder 'name' of the base folder, opened for storing when there is a
// base folder (CStoreFolder: made when missing, a link there refused);
// 'path' is where it is (empty without a base folder), for the names and
// lines of its files whether it opened or not.
void OpenStoreFolder(const std::string& base, bool bHaveBase, const char* name, Platform::CStoreFolder& folder,
                     std::string& path);

// Writes the file 'name' in the folder, replacing an earlier one whole;
// false, with the run failed by "ファイル保存失敗[path]", when it cannot be
// written (the folder did not open, a full disk, a refused name).
bool StoreFile(CExportRun& run, Platform::CStoreFolder& folder, const std::string& folderPath, const std::string& name,
               std::string_view bytes);
// Writes a new file under the first of "name", "name (2)", ... free in the
// folder, claimed so that no other writer takes it meanwhile; its path in
// 'path'. False, with the run failed by "ファイル保存失敗[path]", as above.
bool StoreNewFile(CExportRun& run, Platform::CStoreFolder& folder, const std::string& folderPath,
                  const std::string& name, std::string_view bytes, std::string& path);

}  // namespace Retrieval
