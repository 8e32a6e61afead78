// The launcher's own file, by its wide path. The ANSI path shows '?' for
// every character the code page cannot hold and is cut at 259 characters, so
// it would name no file, or another one, wherever users keep presentations
// in folders named in their own language or nested deep.
#pragma once
#include <stddef.h>

// Reads the own path into `path`; false, with `path` emptied, when the
// system's answer does not fit.
bool ReadOwnPath(wchar_t* path, size_t capacity);

// The file name of `path`, without its folder, in the ANSI code page with '?'
// for what it cannot hold, as the failure report shows it; empty when it does
// not fit `out`.
void FileNameAnsi(const wchar_t* path, char* out, size_t capacity);
