// Bringing the toolkit up for the progress window.
#pragma once

namespace TarvexGtk {

// True when windows can be shown: the host already runs GTK (its own
// initialisation is kept as it is), or GTK could be initialised here. A
// failure is remembered; the library then stays headless.
bool EnsureGtkReady();

}  // namespace TarvexGtk
