// setenv and unsetenv, which the portable tests use to set the library's
// environment variables, for the Windows test programs (included ahead of
// each of their files). Declarations only: the Windows headers stay out of
// the portable test files, whose names (GetComputerName, MessageBox, ...)
// they would turn into macros.
#pragma once

#ifdef __cplusplus
extern "C++" {
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
}
#endif
