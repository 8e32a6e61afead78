// `packtool rebase`: moves a packaged executable, made by any program that
// writes this layout, onto the current launcher image, so that it gets the
// launcher's fixes without its author needing the original projector and
// song files again.
#pragma once
#include <string>
#include <vector>

#include "packtool.h"

namespace packtool {

int Rebase(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out, std::string* err);

}  // namespace packtool
