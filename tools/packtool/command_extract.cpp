#include "commands.h"
#include "options.h"
#include "package_writer.h"
#include "paths.h"

namespace packtool {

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
  std::vector<uint8_t> ico;
  if (!options.icon.empty() && !LauncherIconFile(&file, options.file, &ico, &error)) return Fail(error, err);
  if (!options.folder.empty()) {
    if (report.readings.size() != 1) {
      return Fail(Quoted(options.file) + " starts with no known launcher image; give --variant six|nine or "
                  "--launcher FILE", err);
    }
    const PackageReading& reading = report.readings[0];
    if (!ExtractPackage(&file, options.file, reading, options.folder, &error)) return Fail(error, err);
    for (int i = 0; i < reading.segmentCount; ++i) {
      *out += "wrote " + JoinPath(options.folder, reading.segments[i].fileName) + " (" +
              std::to_string(reading.segments[i].length) + " bytes)\n";
    }
    if (core::HasMusic(reading.header)) {
      *out += "wrote " + JoinPath(options.folder, core::kLoopFlagFileName) + " (1 byte)\n";
    }
  }
  if (!options.icon.empty()) {
    OutputFile icon;
    if (!icon.Create(options.icon, &error) || !icon.Write(ico.data(), ico.size(), &error) ||
        !icon.Commit(false, &error)) {
      return Fail(error, err);
    }
    *out += "wrote " + options.icon + " (" + std::to_string(ico.size()) + " bytes)\n";
  }
  return kExitOk;
}

}  // namespace packtool
