// The launcher's own file, by its wide path. The ANSI path shows '?' for
// every character the code page cannot hold and is cut at 259 characters, so
// it would name no file, or another one, wherever users keep presentations
// in folders named in their own language or nested deep.
#pragma once
#include <stddef.h>

// Fills the own path buffer of the run state; false when the system's answer
// does not fit it.
bool ReadOwnPath();

// The own file's name without its folder, in the ANSI code page with '?' for
// what it cannot hold, as the failure report shows it; empty when it cannot
// be had.
void OwnFileNameAnsi(char* out, size_t capacity);
