// Text at the bottom.
#pragma once
#include <string>
