/*
 * Runs `packtool extract`: reads the package, writes the launcher's icon as an .ico if asked, and
 * writes the segment files into a folder if one is given. It reports each file written with its
 * length.
 */
#include "commands.h"
#include "options.h"
#include "package_writer.h"
#include "paths.h"

namespace packtool {

using command_line::ExtractOptions;
using command_line::ParseExtractOptions;
using core::Quoted;
using packaging::BuiltInImages;
using packaging::ExtractedFile;
using packaging::ExtractedFiles;
using packaging::ExtractPackage;
using packaging::Extraction;
using packaging::InputFile;
using packaging::LauncherIconFile;
using packaging::LauncherLength;
using packaging::NamedInput;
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
  // The icon is taken from the launcher part of the file, whose length comes from the report.
  if (!options.icon.empty()) {
    if (!LauncherIconFile(&file, LauncherLength(report), options.file, &extraction.ico, &error)) {
      return Fail(error, err);
    }
    extraction.icoPath = options.icon;
  }
  if (!options.folder.empty()) {
    // Segments can be cut only with exactly one reading of the file. Any other count is refused
    // and the user is asked to name the variant or the launcher.
    if (report.readings.size() != 1) {
      return Fail(Quoted(options.file) + " starts with no known launcher image; give --variant six|nine or "
                  "--launcher FILE", err);
    }
    extraction.reading = &report.readings[0];
    extraction.folder = options.folder;
  }
  // The inputs are given with their roles, so ExtractPackage can name the one an output would
  // clash with.
  const std::vector<NamedInput> inputs = {{"packaged file", options.file}, {"launcher image", options.launcher}};
  if (!ExtractPackage(&file, options.file, extraction, inputs, &error)) return Fail(error, err);
  for (const ExtractedFile& file : ExtractedFiles(extraction)) {
    *out += "wrote " + file.path + " (" + std::to_string(file.length) + (file.length == 1 ? " byte)\n" : " bytes)\n");
  }
  return kExitOk;
}

}  // namespace packtool
