// Looks into every block the program frees for a marker text: a secret left behind in freed memory.
#pragma once

#include <string>
#include <vector>

namespace FreedMemoryScan {

// Starts looking for these texts in every block freed from now on (and
// forgets what was seen before).
void Watch(const std::vector<std::string>& markers);
// Stops looking.
void Stop();
// How many freed blocks held one of the markers since Watch.
size_t BlocksSeen();

}  // namespace FreedMemoryScan
