// The host's status listeners: the code page 932 one (SetStatusListener)
// and, on Windows, the UTF-16 one (SetStatusListenerW), both told every line.
#pragma once

// Set by the UTF-16 listener's export: takes each line as library text
// (with escapes); null when no such listener is set.
extern void (*g_pfnWideStatusForwarder)(const char* line);
// Tells the status list to forward lines while either listener is set.
void UpdateStatusListenerCallback();
