/*
 * Tarvex: Japanese mail transfer library (POP3 receiving, SMTP sending,
 * MIME, ISO-2022-JP), public C interface.
 *
 * Every string argument is a NUL-terminated Shift_JIS (code page 932) byte
 * string; a null pointer counts as an empty string. Integers are signed
 * 32-bit. Text results are host strings: newly allocated, never null, owned
 * by the caller, released with FreeHostString. A host string is laid out as
 * a 32-bit byte length, the bytes, then a NUL; the pointer addresses the
 * first byte, so it can be used as a C string, and HostStringByteLen gives
 * its true length (it may hold NUL bytes).
 *
 * The functions are not thread-safe: one job at a time, on one thread.
 */
#ifndef TARVEX_H
#define TARVEX_H

#include <stdint.h>
#if defined(_WIN32)
#include <stddef.h> /* wchar_t */
#endif

/* TARVEX_API marks an export; TARVEX_CALL is its calling convention and
 * TARVEX_CALLBACK that of a function the host hands in. On Windows they are
 * the DLL's: __stdcall (what VB6/VBA "Declare" and "AddressOf" use), names
 * exported undecorated; elsewhere the C default. Declare every export as
 *   TARVEX_API <result> TARVEX_CALL <Name>(<arguments>);
 * (the Windows build makes the DLL's export list from lines of that form). */
#if defined(_WIN32)
#if defined(TARVEX_BUILDING_LIBRARY)
#define TARVEX_API __declspec(dllexport)
#elif defined(TARVEX_STATIC) /* linked with the library's objects, not the DLL */
#define TARVEX_API
#else
#define TARVEX_API __declspec(dllimport)
#endif
#define TARVEX_CALL __stdcall
#define TARVEX_CALLBACK __stdcall
#else
#if defined(TARVEX_BUILDING_LIBRARY)
#define TARVEX_API __attribute__((visibility("default")))
#else
#define TARVEX_API
#endif
#define TARVEX_CALL
#define TARVEX_CALLBACK
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receiving. */
TARVEX_API int32_t TARVEX_CALL ConnectPopServer(int32_t dialUp, const char* host, const char* user,
                                                const char* password);
TARVEX_API int32_t TARVEX_CALL DisConnectPopServer(void);
TARVEX_API int32_t TARVEX_CALL RecvPopCount(void);
TARVEX_API char* TARVEX_CALL RecvPopSubject(int32_t number);
TARVEX_API int32_t TARVEX_CALL DelPopMail(int32_t number);
TARVEX_API char* TARVEX_CALL RecvPopMail(int32_t number);
TARVEX_API char* TARVEX_CALL RecvPopMailFile(int32_t number);
/* Receiving today's mail (an extension; see README): the subject with its
 * encoded words decoded, the text of any mail (the first text/plain part,
 * else the text of its HTML) in any common charset, every attachment
 * stored, and the server's unique id of a message. Results are Shift_JIS
 * (code page 932); RecvPopMailFiles gives the stored paths, CR LF between
 * them, the .eml first. */
TARVEX_API char* TARVEX_CALL RecvPopSubjectText(int32_t number);
TARVEX_API char* TARVEX_CALL RecvPopMailText(int32_t number);
TARVEX_API char* TARVEX_CALL RecvPopMailFiles(int32_t number);
TARVEX_API char* TARVEX_CALL RecvPopUidl(int32_t number);

/* Sending. */
TARVEX_API int32_t TARVEX_CALL ConnectSmtpServer(int32_t dialUp, const char* host);
TARVEX_API int32_t TARVEX_CALL SendSmtpMail(const char* sender, const char* recipient, const char* subject,
                                            const char* body, const char* attachmentPath);
TARVEX_API int32_t TARVEX_CALL DisConnectSmtpServer(void);
TARVEX_API int32_t TARVEX_CALL SendSMTPMailFile(int32_t dialUp, const char* smtpHost, const char* sender,
                                                const char* recipient, const char* popHost,
                                                const char* popUser, const char* popPassword,
                                                const char* subject, const char* filePath);
/* SMTP login (an extension): the user and password that ConnectSmtpServer
 * and SendSMTPMailFile log in with (SCRAM-SHA-256 when the server offers
 * it, then AUTH PLAIN, else AUTH LOGIN) until the next call; an empty user means no login, as
 * before. The login is made only over TLS (smtps:// or smtp+starttls://
 * addresses): with a plaintext address the connection fails before
 * anything is sent, unless TARVEX_ALLOW_PLAINTEXT_AUTH=1. Refused
 * credentials fail the connection. */
TARVEX_API void TARVEX_CALL SetSmtpCredentials(const char* user, const char* password);
/* OAuth 2.0 (an extension): while a token is set (null or "" clears it),
 * ConnectPopServer logs in with its user and the token instead of the
 * password, and SMTP logins with the user of SetSmtpCredentials and the
 * token (AUTH OAUTHBEARER, else XOAUTH2, as the server lists them); over TLS
 * only, unless TARVEX_ALLOW_PLAINTEXT_AUTH=1. When the server refuses the
 * token, the provider (if set) is asked once, on the job's thread, for a new
 * one: it writes at most 'capacity' bytes (at least 8192) and returns their
 * number, 0 or >= capacity meaning none; the login is then tried once more.
 * The library wipes the buffer after use. */
TARVEX_API void TARVEX_CALL SetOAuth2Token(const char* token);
typedef int32_t (TARVEX_CALLBACK* TarvexOAuth2TokenProvider)(char* token, int32_t capacity, void* context);
TARVEX_API void TARVEX_CALL SetOAuth2TokenProvider(TarvexOAuth2TokenProvider provider, void* context);

/* Host strings. */
TARVEX_API void TARVEX_CALL FreeHostString(char* text);
TARVEX_API uint32_t TARVEX_CALL HostStringByteLen(const char* text);

/* Status listener: receives every status line as it is added to the
 * progress window's list (only while a window exists, like the log).
 * A null listener removes it. */
typedef void (TARVEX_CALLBACK* TarvexStatusListener)(const char* line, void* context);
TARVEX_API void TARVEX_CALL SetStatusListener(TarvexStatusListener listener, void* context);

/* Progress listener (an extension): told how far the message in transfer
 * has got, on the calling thread, during SendSmtpMail and SendSMTPMailFile
 * (bytes of the composed message sent; total: its composed size) and during
 * RecvPopMail and RecvPopMailFile (bytes after the server's status line;
 * total: the size that line announces, "+OK 1234 octets", or -1 when it
 * announces none). At most about ten calls a second, and one at the end:
 * done == total when the transfer succeeded. It changes nothing that is
 * sent, received or shown. A null listener removes it. */
typedef void (TARVEX_CALLBACK* TarvexProgressListener)(int64_t done, int64_t total, void* context);
TARVEX_API void TARVEX_CALL SetProgressListener(TarvexProgressListener listener, void* context);

/* The base folder (an extension) that holds MAIL, MAIL_TEMP and MAILLOG,
 * for hosts that cannot set TARVEX_HOME: it takes precedence over it, is
 * made absolute and created (with its parents) when missing. Null or ""
 * restores the default. 1 when set; 0 when it cannot be created, and
 * during a job (between a Connect and its Disconnect). The text is the
 * host's (code page 932 on Windows; on Linux the path's bytes). */
TARVEX_API int32_t TARVEX_CALL SetBaseFolder(const char* path);

#if defined(_WIN32)
/* Unicode entry points (Windows): each works as the export without "W",
 * with UTF-16 texts in and results as BSTRs holding UTF-16 (SysStringLen
 * counts their units; freed with SysFreeString or FreeHostString). Paths,
 * names, subjects and texts keep every character on the way through to
 * the file system and back; what mail cannot carry (a subject or body
 * ISO-2022-JP lacks) is refused as the export without "W" refuses it. The
 * status listener's lines come as UTF-16 too. */
typedef void (TARVEX_CALLBACK* TarvexStatusListenerW)(const wchar_t* line, void* context);

TARVEX_API int32_t TARVEX_CALL ConnectPopServerW(int32_t dialUp, const wchar_t* host, const wchar_t* user,
                                                 const wchar_t* password);
TARVEX_API wchar_t* TARVEX_CALL RecvPopSubjectW(int32_t number);
TARVEX_API wchar_t* TARVEX_CALL RecvPopMailW(int32_t number);
TARVEX_API wchar_t* TARVEX_CALL RecvPopMailFileW(int32_t number);
TARVEX_API wchar_t* TARVEX_CALL RecvPopSubjectTextW(int32_t number);
TARVEX_API wchar_t* TARVEX_CALL RecvPopMailTextW(int32_t number);
TARVEX_API wchar_t* TARVEX_CALL RecvPopMailFilesW(int32_t number);
TARVEX_API wchar_t* TARVEX_CALL RecvPopUidlW(int32_t number);
TARVEX_API int32_t TARVEX_CALL ConnectSmtpServerW(int32_t dialUp, const wchar_t* host);
TARVEX_API int32_t TARVEX_CALL SendSmtpMailW(const wchar_t* sender, const wchar_t* recipient, const wchar_t* subject,
                                             const wchar_t* body, const wchar_t* attachmentPath);
TARVEX_API int32_t TARVEX_CALL SendSMTPMailFileW(int32_t dialUp, const wchar_t* smtpHost, const wchar_t* sender,
                                                 const wchar_t* recipient, const wchar_t* popHost,
                                                 const wchar_t* popUser, const wchar_t* popPassword,
                                                 const wchar_t* subject, const wchar_t* filePath);
TARVEX_API void TARVEX_CALL SetSmtpCredentialsW(const wchar_t* user, const wchar_t* password);
TARVEX_API void TARVEX_CALL SetOAuth2TokenW(const wchar_t* token);
TARVEX_API void TARVEX_CALL SetStatusListenerW(TarvexStatusListenerW listener, void* context);
TARVEX_API int32_t TARVEX_CALL SetBaseFolderW(const wchar_t* path);
#endif

#ifdef __cplusplus
}
#endif

#endif /* TARVEX_H */
