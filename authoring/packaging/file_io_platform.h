// The system calls under OutputFile, one thin version per platform, so that
// how an output is committed, installed and restored is written only once
// (output_file.cpp). Paths are UTF-8; a failed call leaves its reason for
// LastSystemError, to be read before any other call.
#pragma once
#include <stdint.h>

#include <string>

namespace packaging {
namespace platform {

enum class PathKind { kMissing, kFile, kFolder };

// What a path names, itself: a link is not followed.
PathKind KindOf(const std::string& path);
// Renames `from` to `to`, replacing a file of that name.
bool MoveReplacing(const std::string& from, const std::string& to);
void DeleteFileAt(const std::string& path);
void CloseFile(intptr_t handle);
// Moves an existing file to a new unused name beside it, returned in
// `aside`; on failure `reason` says why and nothing is left behind.
bool MoveAside(const std::string& path, std::string* aside, std::string* reason);
std::string LastSystemError();

}  // namespace platform
}  // namespace packaging
