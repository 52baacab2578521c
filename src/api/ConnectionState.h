// The connection state shared by the exported functions: it carries a job's
// result from its Connect function to its Disconnect function.
#pragma once

#include <cstdint>

#include "dialup/RasConnection.h"

extern int32_t g_popDialUp;
extern int32_t g_popSucceeded;
extern int32_t g_smtpDialUp;
extern int32_t g_smtpSucceeded;
extern HRASCONN g_rasConn;
