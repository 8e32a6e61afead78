// How the authoring tools name a file or a thing inside a one-line message:
// in single quotes, so a name with blanks reads as one.
#pragma once
#include <string>

namespace core {

inline std::string Quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace core
