/*
 * Runs `packtool build`: parses the words into BuildOptions and builds the package. It then
 * reports the output, the variant, the music and any notes on the projector.
 */
#include "build_package.h"
#include "commands.h"
#include "options.h"

namespace packtool {

using command_line::ParseBuildOptions;
using core::Quoted;
using core::VariantLongName;
using packaging::BuildOptions;
using packaging::BuildPackage;
using packaging::BuildSummary;
using packaging::BuiltInImages;
using packaging::DescribeMusic;
using packaging::ProjectorNotes;

int Build(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out, std::string* err) {
  BuildOptions options;
  std::string error;
  if (!ParseBuildOptions(args, &options, &error)) return Fail(error, err);
  BuildSummary summary;
  // With a failure, nothing is added to `out`; only the error goes to `err`.
  if (!BuildPackage(options, images, nullptr, &summary, &error)) return Fail(error, err);
  // What the author chose, in their words; show gives the header's numbers.
  *out += "wrote " + options.output + " (" + VariantLongName(summary.variant) + ", " +
          (summary.music ? DescribeMusic(options, summary) : std::string("no song")) + ")\n";
  // Each projector note gets its own line, starting with "note: ".
  for (const std::string& note : ProjectorNotes(Quoted(options.projector), summary.projector)) {
    *out += "note: " + note + "\n";
  }
  return kExitOk;
}

}  // namespace packtool
