// Every status line the exports report, each once by its name, and the
// lines that tell the outcome of a POP3 login, of an SMTP step, the reason of
// a TLS failure and why the composer refuses a mail.
#pragma once

#include <span>
#include <string>
#include <string_view>

class CDlgMsg;
class CSmtpResult;
class CSmtpSession;
struct PopLoginOutcome;
enum class PopOutcome;
enum class SmtpMessageProblem;
enum class SmtpOutcome;
namespace Platform {
enum class TlsFailure;
}

namespace StatusLines {

// Where README.md shows a line as it is: in the table of the original
// functions, among the extensions, or not word for word (a composed line,
// a line with its argument shown filled in, a line hosts never relied on).
enum class Documented { kOriginal, kExtension, kNotVerbatim };

// X(name, documented, text). The texts are printf formats (or plain text
// without '%'), made the exports' CP932 bytes by the compiler.
#define TARVEX_STATUS_LINES(X)                                                              \
  /* Connecting and closing, both jobs */                                                   \
  X(kLoggingIn, kOriginal, "ログイン[%s]...")                                               \
  X(kBadAddress, kExtension, "サーバーのアドレスが正しくありません")                            \
  X(kFailed, kOriginal, "失敗")                                                              \
  X(kClosing, kOriginal, "終了...")                                                          \
  X(kHangingUp, kOriginal, "切断処理...")                                                    \
  /* Calls during a job */                                                                  \
  X(kCancelled, kNotVerbatim, "キャンセル[%s]")                                               \
  X(kRefusedNested, kNotVerbatim, "呼び出し拒否[%s: 処理の途中です]")                          \
  X(kRefusedOtherThread, kNotVerbatim, "呼び出し拒否[%s: 別のスレッドの処理中です]")           \
  /* Logging in to POP3 */                                                                  \
  X(kPopConnectTimedOut, kOriginal, "POP接続タイムアウト")                                    \
  X(kPopUserRefused, kOriginal, "POPユーザーエラー")                                          \
  X(kPopPasswordRefused, kOriginal, "POPパスワードエラー")                                    \
  X(kTlsFailed, kNotVerbatim, "TLS接続失敗[%s]")                                               \
  /* The mailbox */                                                                         \
  X(kStatFailed, kOriginal, "ステータス取得失敗")                                              \
  X(kSubject, kOriginal, "メール[%s]")                                                        \
  X(kSubjectFailed, kOriginal, "サブジェクト取得失敗 No.%d")                                   \
  X(kDeleteFailed, kOriginal, "メール削除失敗 No.%d")                                         \
  X(kUidlFailed, kExtension, "UIDL取得失敗 No.%d")                                             \
  /* Retrieving */                                                                          \
  X(kFetchFailed, kOriginal, "メール取得失敗 No.%d")                                          \
  X(kSaveFailed, kOriginal, "ファイル保存失敗[%s]")                                            \
  X(kAttachmentStored, kOriginal, "No.%d 添付ファイル[%s]")                                   \
  X(kNoAttachment, kOriginal, "添付ファイルがありませんでした No.%d")                          \
  X(kAttachmentIncomplete, kNotVerbatim, "添付ファイル不完全 No.%d")                            \
  X(kMailStored, kExtension, "No.%d メール保存[%s]")                                           \
  X(kAttachmentCut, kExtension, "添付ファイル不完全[%s] No.%d")                                 \
  X(kAttachmentsLeftOut, kExtension, "添付ファイル%lu個を省略 No.%d")                           \
  X(kUnmappable, kExtension, "Shift_JISにない文字%lu個を〓に置換 No.%d")                        \
  X(kUnknownCharset, kExtension, "不明な文字コード[%s] No.%d")                                  \
  X(kDamaged, kExtension, "メール破損 No.%d")                                                   \
  X(kNoText, kExtension, "本文がありませんでした No.%d")                                         \
  /* The log (said by src/ui, which owns the text: the two are held equal) */               \
  X(kLogWriteFailed, kExtension, "ログ書き込み失敗[%s]")                                        \
  /* Sending */                                                                             \
  X(kSmtpSending, kOriginal, "SMTP [%s]メール送信中...")                                       \
  X(kSmtpSent, kOriginal, "SMTP 送信完了")                                                    \
  X(kSmtpRefused, kNotVerbatim, "SMTP 送信拒否[%s]")                                           \
  X(kSmtpClosedAfterData, kExtension, "SMTP 送信失敗[接続が切れました]")                          \
  X(kSmtpUnansweredAfterData, kExtension, "SMTP 送信失敗[応答がありません]")                      \
  X(kAttachmentMissing, kOriginal, "[%s]がありません。")                                       \
  X(kFileUnread, kOriginal, "[%s]の読み込みに失敗したため送信を中止しました。")                  \
  X(kFileMissing, kOriginal, "%s ファイルがありません。")                                       \
  X(kPopBeforeSmtp, kOriginal, "POP ログイン中...[%s]")                                        \
  X(kPopBeforeSmtpDone, kOriginal, "POP 認証完了")                                             \
  X(kPopBeforeSmtpFailed, kOriginal, "POP ログイン失敗")                                       \
  X(kSmtpLoggingIn, kOriginal, "SMTP[%s] ログイン中...")                                       \
  X(kSmtpLoginFailed, kOriginal, "SMTP ログイン失敗")                                          \
  X(kSmtpAuthPlaintext, kExtension, "SMTP認証は暗号化された接続でのみ行います")                   \
  X(kSmtpAuthFailed, kExtension, "SMTP認証失敗")                                               \
  X(kSubjectUnconvertible, kNotVerbatim, "件名に変換できない文字があるため送信しません。")         \
  X(kBodyUnconvertible, kNotVerbatim, "本文に変換できない文字があるため送信しません。")            \
  /* A mail the composer refuses */                                                         \
  X(kSubjectLineBreak, kNotVerbatim, "件名に改行があります。")                                   \
  X(kAddressUnsafe, kNotVerbatim, "アドレス[%s]に使えない文字があります。")                       \
  X(kHeaderUnsafe, kNotVerbatim, "ヘッダー[%s]に使えない文字があります。")                        \
  X(kAttachmentNameUnsafe, kNotVerbatim, "添付ファイル名[%s]に使えない文字があります。")           \
  X(kAttachmentNameUnconvertible, kNotVerbatim, "添付ファイル名[%s]に変換できない文字があるため送信しません。") \
  X(kFileUnreadable, kNotVerbatim, "[%s]を読めません。")                                         \
  /* The reason inside kTlsFailed */                                                        \
  X(kTlsUnavailable, kExtension, "この環境ではTLSを使えません")                                  \
  X(kTlsCaFile, kNotVerbatim, "CAファイルを読めません")                                          \
  X(kTlsUntrusted, kExtension, "証明書を確認できません")                                          \
  X(kTlsHostName, kExtension, "証明書のホスト名が違います")                                       \
  X(kTlsExpired, kExtension, "証明書の有効期限外です")                                            \
  X(kTlsHandshake, kNotVerbatim, "ハンドシェイク失敗")                                            \
  X(kTlsTimedOut, kExtension, "応答がありません")                                                \
  X(kTlsClosed, kNotVerbatim, "接続が切れました")                                                \
  X(kTlsNotOffered, kExtension, "サーバーが暗号化に対応していません")                              \
  X(kTlsInjected, kExtension, "暗号化の前に不正な応答を受信しました")                              \
  X(kTlsBroken, kNotVerbatim, "暗号化データが壊れています")                                     \
  /* Authentication mechanisms and OAuth 2.0 tokens */                                      \
  X(kPopAuthRefused, kNotVerbatim, "POP認証失敗[%s]")                                          \
  X(kSmtpAuthRefused, kNotVerbatim, "SMTP認証失敗[%s]")                                        \
  X(kOAuth2Failed, kNotVerbatim, "OAuth2認証失敗[%s]")                                         \
  X(kOAuth2NoUser, kExtension, "OAuth2認証にはユーザー名が必要です")                             \
  X(kOAuth2Plaintext, kExtension, "OAuth2トークンは暗号化された接続でのみ送ります")                \
  X(kOAuth2NotOffered, kExtension, "サーバーがOAuth2認証に対応していません")                      \
  X(kServerUnproven, kExtension, "サーバーがパスワードを確認できませんでした")                                      \
  /* A mail larger than the server's declared SIZE limit: nothing was sent */             \
  X(kSmtpTooLarge, kExtension, "SMTP 送信中止[メール%lluバイト、サーバーの上限%lluバイト]")   \
  /* Why a connection or a dial failed, before the line the caller reports */                \
  X(kConnectFailed, kNotVerbatim, "接続失敗[%s]")                                                \
  X(kCauseNameNotFound, kNotVerbatim, "名前が見つかりません")                                     \
  X(kCauseRefused, kNotVerbatim, "接続を拒否されました")                                          \
  X(kCauseNoAnswer, kNotVerbatim, "応答がありません")                                            \
  X(kDialNoEntry, kExtension, "ダイアル失敗[接続先がありません]")

// Arrays, not pointers: a printf format seen through one is still checked
// against its arguments.
#define TARVEX_STATUS_LINE_TEXT(name, documented, text) inline constexpr char name[] = text;
TARVEX_STATUS_LINES(TARVEX_STATUS_LINE_TEXT)
#undef TARVEX_STATUS_LINE_TEXT

struct Entry {
  const char* pszName;
  const char* pszText;
  Documented eDocumented;
};

// Every line above, in its order.
std::span<const Entry> All();

// The line of a login that failed: null for kLoggedIn and kCancelled (a
// cancel has its own line already); kTlsFailed is a format for the reason.
const char* PopOutcomeLine(PopOutcome eOutcome);

// The SMTP step an outcome belongs to. A connection's lines tell why TLS or
// the login failed; a refused greeting or EHLO, like a server that never
// answered, is left to the caller's own line. A mail sent on the connection
// names the server's refusal; the mail of SendSMTPMailFile never has (its
// hosts go by the result).
enum class SmtpStep { kConnect, kMail, kFileMail };

// The line of an SMTP step that failed, null when it has none: kTlsFailed
// is a format for the reason, kSmtpRefused for the server's reply,
// kFileUnread for the attachment's path.
const char* SmtpOutcomeLine(SmtpStep eStep, SmtpOutcome eOutcome);

// The line of a mail the composer refuses, a format for the offending value
// (kSubjectLineBreak names none); null for kNone.
const char* SmtpMessageProblemLine(SmtpMessageProblem eProblem);

}  // namespace StatusLines

// The reason of a TLS failure as kTlsFailed names it; empty for kNone.
const char* TlsFailureText(Platform::TlsFailure eFailure);

// Reports the line of a failed login ("POPユーザーエラー", "TLS接続失敗[reason]",
// ...), after its cause ("接続失敗[応答がありません]") where it has one; nothing
// for one that logged in or was cancelled.
void ReportPopLogin(CDlgMsg& window, const PopLoginOutcome& outcome);

// The server's reply for a status line: without its last line end, every
// control character written as an escape, so that nothing the server sends
// can break or forge a line of the window or the log.
std::string PrintableReply(std::string_view reply);

// Reports the line of 'result', the outcome of 'eStep' on 'session' (which
// knows the TLS failure and the attachment that stopped being readable);
// nothing for a success or an outcome without a line.
void ReportSmtpOutcome(CDlgMsg& window, StatusLines::SmtpStep eStep, const CSmtpResult& result,
                       const CSmtpSession& session);

// Reports why the session's last Connect got no greeting
// ("接続失敗[名前が見つかりません]", ...); nothing when the connection does not
// tell (its outcome's own line says why).
void ReportSmtpConnectCause(CDlgMsg& window, const CSmtpSession& session);

// Reports why the composer refuses a mail, naming 'detail' (the value
// CSmtpMessage::Check gave) with its line breaks and NULs as blanks, so that
// it stays one line; nothing for kNone.
void ReportSmtpMessageProblem(CDlgMsg& window, SmtpMessageProblem eProblem, std::string_view detail);
