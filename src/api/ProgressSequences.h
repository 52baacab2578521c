// Opening and closing the progress window, shared by every job.
#pragma once

#include <cstdint>

// Dials the phone book's first entry for a job with the dial flag
// (DialFirstEntry, its lines); a phone book without a usable entry says so
// ("ダイアル失敗[接続先がありません]"). True when the connection is up.
bool DialForJob();

// Creates the window and shows the title on green in white.
void OpenProgressWindow(const char* pszTitle);
// "切断処理..." and the hang-up when the job dialled, then "成功" on blue or
// "失敗" on red, the pause (unless 'bPause' is false), and the window's
// destruction. Returns 1 when a window was open and has been closed, else 0.
int32_t CloseProgressWindow(int32_t bDialUp, int32_t bSucceeded, bool bPause = true);

inline constexpr uint32_t kColorGreen = 0x00C000;
inline constexpr uint32_t kColorWhite = 0xFFFFFF;
inline constexpr uint32_t kColorBlue = 0xFF0000;
inline constexpr uint32_t kColorRed = 0x0000FF;
inline constexpr const char* kTitleReceiving = "メール受信";
inline constexpr const char* kTitleSending = "メール送信";
