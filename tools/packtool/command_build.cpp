#include "build_package.h"
#include "commands.h"
#include "options.h"

namespace packtool {

using command_line::ParseBuildOptions;
using core::VariantLongName;
using packaging::BuildOptions;
using packaging::BuildPackage;
using packaging::BuildSummary;
using packaging::BuiltInImages;
using packaging::DescribeMusic;

int Build(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out, std::string* err) {
  BuildOptions options;
  std::string error;
  if (!ParseBuildOptions(args, &options, &error)) return Fail(error, err);
  BuildSummary summary;
  if (!BuildPackage(options, images, nullptr, &summary, &error)) return Fail(error, err);
  // What the author chose, in their words; show gives the header's numbers.
  *out += "wrote " + options.output + " (" + VariantLongName(summary.variant) + ", " +
          (summary.music ? DescribeMusic(options, summary) : std::string("no song")) + ")\n";
  return kExitOk;
}

}  // namespace packtool
