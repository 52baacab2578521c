#include "dialup/RasConnection.h"

int RasHangUp(HRASCONN connection) { return connection == nullptr ? 1 : 0; }
