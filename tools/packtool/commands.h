// packtool's commands, one file each. Each takes the words after its name,
// adds what it prints to `out` and its one-line error to `err`, and returns
// the exit status.
#pragma once
#include <string>
#include <vector>

#include "packtool.h"

namespace packtool {

// Adds "packtool: MESSAGE" to `err`; returns kExitError.
int Fail(const std::string& message, std::string* err);

int Build(const std::vector<std::string>& args, const packaging::BuiltInImages& images, std::string* out, std::string* err);
int Show(const std::vector<std::string>& args, const packaging::BuiltInImages& images, std::string* out, std::string* err);
int Extract(const std::vector<std::string>& args, const packaging::BuiltInImages& images, std::string* out, std::string* err);
int Rebase(const std::vector<std::string>& args, const packaging::BuiltInImages& images, std::string* out, std::string* err);

}  // namespace packtool
