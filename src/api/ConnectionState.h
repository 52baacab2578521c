// The connection state shared by the exported functions: it carries a job's
// result from its Connect function to its Disconnect function. (The dial-up
// handle is dial-up's own: g_rasConn in dialup/DialUp.h.)
#pragma once

#include <cstdint>

extern int32_t g_popDialUp;
extern int32_t g_popSucceeded;
extern int32_t g_smtpDialUp;
extern int32_t g_smtpSucceeded;
