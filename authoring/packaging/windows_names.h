// How Win32 spells the file a path opens, so that the Windows same-file
// check compares what the system would open and not the names as written.
// Portable, so that it is tested natively.
#pragma once
#include <string>

namespace packaging {

// `path` with its last name as the system takes it: the trailing dots and
// spaces Win32 drops, and a "::$DATA" suffix (the file's own data stream)
// taken off. A "\\?\" path reaches the file system as written and is returned
// unchanged, as is a last name of dots and spaces only ("." and "..").
std::string AsWindowsOpensIt(const std::string& path);

}  // namespace packaging
