// What the retrieval exports share: fetching and parsing one message, the
// stored form of a sender's name, and storing a file with its failure line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/StoredFileName.h"

class CMimePart;

namespace Retrieval {

inline constexpr const char* kMailFolderName = "MAIL";
inline constexpr const char* kAttachmentFolderName = "MAIL_TEMP";
inline constexpr std::string_view kMessageExtension = ".eml";

// Fetches message 'number' ('retrieved': the whole RETR reply) and parses it
// without the end-of-data line. False, reported as "メール取得失敗 No.n" with
// the run marked failed, when it cannot be fetched.
bool FetchMessage(int32_t number, std::string& retrieved, CMimePart& message);

// The failure line for memory that ran out on the way; never throws.
void ReportRetrievalFailure(int32_t number) noexcept;

// The stored form of a name from the sender; empty when none is usable.
// 'folder' is where it is stored (see Common::MakeStoredFileName).
std::string StoredName(std::string_view name, size_t maxBytes = Common::kMaxStoredNameBytes,
                       std::string_view folder = {});

// Writes the file; false, reported as "ファイル保存失敗[path]" with the run
// marked failed, when it cannot be written.
bool StoreFile(const std::string& path, std::string_view bytes);

}  // namespace Retrieval
