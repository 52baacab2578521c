// The exports.
#include "pop3/PopClient.h"
#include "tarvex.h"
