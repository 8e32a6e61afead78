// packtool's commands over an argument list, with their output collected as
// text so that main() only prints it and the tests can read it.
#pragma once
#include <string>
#include <vector>

#include "image_loaders.h"

namespace packtool {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitInvalidPackage = 2;  // `show` on a file that is no valid package

// `args` are the words after the program's name. Errors come as one line,
// "packtool: ...", in `err`.
int RunPacktool(const std::vector<std::string>& args, const packaging::BuiltInImages& images, std::string* out,
                std::string* err);

}  // namespace packtool
