#include "commands.h"
#include "options.h"
#include "package_writer.h"
#include "paths.h"

namespace packtool {

using command_line::ExtractOptions;
using command_line::ParseExtractOptions;
using core::Quoted;
using packaging::BuiltInImages;
using packaging::ExtractPackage;
using packaging::Extraction;
using packaging::InputFile;
using packaging::JoinPath;
using packaging::LauncherIconFile;
using packaging::LauncherLength;
using packaging::NamedInput;
using packaging::PackageReading;
using packaging::PackageReport;
using packaging::ReadPackageFile;

int Extract(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out,
            std::string* err) {
  ExtractOptions options;
  std::string error;
  if (!ParseExtractOptions(args, &options, &error)) return Fail(error, err);
  InputFile file;
  PackageReport report;
  if (!ReadPackageFile(options.file, images, options.launcher, options.variant, &file, &report, &error)) {
    return Fail(error, err);
  }
  Extraction extraction;
  if (!options.icon.empty()) {
    if (!LauncherIconFile(&file, LauncherLength(report), options.file, &extraction.ico, &error)) {
      return Fail(error, err);
    }
    extraction.icoPath = options.icon;
  }
  if (!options.folder.empty()) {
    if (report.readings.size() != 1) {
      return Fail(Quoted(options.file) + " starts with no known launcher image; give --variant six|nine or "
                  "--launcher FILE", err);
    }
    extraction.reading = &report.readings[0];
    extraction.folder = options.folder;
  }
  const std::vector<NamedInput> inputs = {{"packaged file", options.file}, {"launcher image", options.launcher}};
  if (!ExtractPackage(&file, options.file, extraction, inputs, &error)) return Fail(error, err);
  if (extraction.reading != nullptr) {
    const PackageReading& reading = *extraction.reading;
    for (int i = 0; i < reading.segmentCount; ++i) {
      *out += "wrote " + JoinPath(options.folder, reading.segments[i].fileName) + " (" +
              std::to_string(reading.segments[i].length) + " bytes)\n";
    }
    if (core::HasMusic(reading.header)) {
      *out += "wrote " + JoinPath(options.folder, core::kLoopFlagFileName) + " (1 byte)\n";
    }
  }
  if (!options.icon.empty()) *out += "wrote " + options.icon + " (" + std::to_string(extraction.ico.size()) + " bytes)\n";
  return kExitOk;
}

}  // namespace packtool
