/*
 * Rewrites the last name of a path the way Win32 resolves it, dropping trailing dots, spaces and
 * the default data stream suffix, so that two spellings of one file compare equal.
 */
#include "windows_names.h"

namespace packaging {
namespace {

constexpr char kDataStream[] = "::$DATA";
constexpr size_t kDataStreamLength = sizeof kDataStream - 1;

bool EndsWithDataStream(const std::string& path, size_t nameStart) {
  // At least one character of name must come before the suffix, so a last name that is only
  // "::$DATA" is kept.
  if (path.size() < nameStart + kDataStreamLength + 1) return false;
  size_t at = path.size() - kDataStreamLength;
  for (size_t i = 0; i < kDataStreamLength; ++i) {
    char c = path[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kDataStream[i]) return false;
  }
  return true;
}

}  // namespace

std::string AsWindowsOpensIt(const std::string& path) {
  if (path.rfind("\\\\?\\", 0) == 0) return path;
  size_t slash = path.find_last_of("\\/");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string opened = path;
  // "Midi.mid .::$DATA" is Midi.mid too: each drop can uncover the other.
  for (bool changed = true; changed;) {
    changed = false;
    if (EndsWithDataStream(opened, nameStart)) {
      opened.resize(opened.size() - kDataStreamLength);
      changed = true;
    }
    size_t last = opened.find_last_not_of(". ");
    // Trims only inside the last name, and only when something follows its last other character; a
    // name of dots and spaces alone stays as it is.
    if (last != std::string::npos && last >= nameStart && last + 1 < opened.size()) {
      opened.resize(last + 1);
      changed = true;
    }
  }
  return opened;
}

}  // namespace packaging
