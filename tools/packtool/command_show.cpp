/*
 * Runs `packtool show`: reads the file and adds its report, as text or JSON, to `out`.
 */
#include "commands.h"
#include "options.h"
#include "report_format.h"

namespace packtool {

using command_line::ParseShowOptions;
using command_line::ShowOptions;
using packaging::BuiltInImages;
using packaging::InputFile;
using packaging::PackageReport;
using packaging::ReadPackageFile;

int Show(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out, std::string* err) {
  ShowOptions options;
  std::string error;
  if (!ParseShowOptions(args, &options, &error)) return Fail(error, err);
  InputFile file;
  PackageReport report;
  if (!ReadPackageFile(options.file, images, options.launcher, options.variant, &file, &report, &error)) {
    return Fail(error, err);
  }
  *out += options.json ? FormatReportJson(options.file, report, options.codePage)
                       : FormatReportText(options.file, report, options.codePage);
  // An invalid package still prints its report but exits with kExitInvalidPackage, so scripts can
  // tell it from an error.
  return report.Valid() ? kExitOk : kExitInvalidPackage;
}

}  // namespace packtool
