// A modal message box with one OK button.
#pragma once

#include <string>

namespace TarvexGtk {

// Shows the text (UTF-8) and returns when the box has been dismissed.
void ShowModalMessageBox(const std::string& textUtf8);

}  // namespace TarvexGtk
