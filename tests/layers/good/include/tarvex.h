/* The public header. */
#include <stdint.h>
