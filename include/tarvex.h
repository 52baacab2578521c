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

#if defined(TARVEX_BUILDING_LIBRARY)
#define TARVEX_API __attribute__((visibility("default")))
#else
#define TARVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receiving. */
TARVEX_API int32_t ConnectPopServer(int32_t dialUp, const char* host, const char* user,
                                    const char* password);
TARVEX_API int32_t DisConnectPopServer(void);
TARVEX_API int32_t RecvPopCount(void);
TARVEX_API char* RecvPopSubject(int32_t number);
TARVEX_API int32_t DelPopMail(int32_t number);
TARVEX_API char* RecvPopMail(int32_t number);
TARVEX_API char* RecvPopMailFile(int32_t number);

/* Sending. */
TARVEX_API int32_t ConnectSmtpServer(int32_t dialUp, const char* host);
TARVEX_API int32_t SendSmtpMail(const char* sender, const char* recipient, const char* subject,
                                const char* body, const char* attachmentPath);
TARVEX_API int32_t DisConnectSmtpServer(void);
TARVEX_API int32_t SendSMTPMailFile(int32_t dialUp, const char* smtpHost, const char* sender,
                                    const char* recipient, const char* popHost,
                                    const char* popUser, const char* popPassword,
                                    const char* subject, const char* filePath);

/* Host strings. */
TARVEX_API void FreeHostString(char* text);
TARVEX_API uint32_t HostStringByteLen(const char* text);

/* Status listener: receives every status line as it is added to the
 * progress window's list (only while a window exists, like the log).
 * A null listener removes it. */
typedef void (*TarvexStatusListener)(const char* line, void* context);
TARVEX_API void SetStatusListener(TarvexStatusListener listener, void* context);

#ifdef __cplusplus
}
#endif

#endif /* TARVEX_H */
