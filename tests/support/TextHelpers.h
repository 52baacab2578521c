// Small text helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

// Copies a host string (all its bytes) and frees it.
std::string TakeText(char* text);
// The pieces of 'text' between occurrences of 'separator' (the last piece
// may be empty).
std::vector<std::string> SplitLines(const std::string& text, const std::string& separator);
