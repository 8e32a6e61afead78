// What `packtool show` prints: the report of a package reading as text for
// people or as JSON for scripts.
#pragma once
#include <string>

#include "package_reader.h"

namespace packtool {

// `utf8` as one line a terminal shows as it is: control, C1 and
// bidirectional characters escaped as \x1b or \u202e, and each byte that is
// no UTF-8 as \xff.
std::string PrintableText(const std::string& utf8);

// The title is shown decoded from `codePage`.
std::string FormatReportText(const std::string& path, const packaging::PackageReport& report, int codePage);
std::string FormatReportJson(const std::string& path, const packaging::PackageReport& report, int codePage);

}  // namespace packtool
