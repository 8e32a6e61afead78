/*
 * Runs `packtool rebase` and describes what changed. Summary builds the report from the options
 * and RebasePackage's result: the old and new launchers, what was kept byte for byte, what was
 * carried over or replaced, and what was left out or dropped.
 */
#include "commands.h"
#include "options.h"
#include "rebase.h"
#include "signature.h"
#include "song_file.h"

namespace packtool {

using command_line::ParseRebaseOptions;
using core::Quoted;
using core::VariantLongName;
using packaging::BuiltInImages;
using packaging::DescribeSignature;
using packaging::PackageReading;
using packaging::PackageReport;
using packaging::PlayerName;
using packaging::ProjectorNotes;
using packaging::RebaseOptions;
using packaging::RebasePackage;
using packaging::RebaseResult;

namespace {

std::string Summary(const RebaseOptions& options, const RebaseResult& result) {
  const PackageReport& report = result.report;
  const PackageReading& reading = result.reading;
  std::string text = "wrote " + options.output + " (" + VariantLongName(result.variant) + ", launcher " +
                     (options.launcher.empty() ? "built-in image" : Quoted(options.launcher)) + ")\n";
  text += std::string("  from ") + Quoted(options.file) + ": " + VariantLongName(reading.variant) + ", launcher " +
          (report.launcherRecognised ? (report.launcherOurs ? "ours" : "known") : "foreign") + "\n";
  text += "  header, projector";
  // The song counts as kept only with music; the player is listed as kept only when it was not
  // replaced.
  if (core::HasMusic(reading.header)) text += !result.playerReplaced ? ", song and player" : " and song";
  text += " kept byte for byte";
  if (result.pictureCarried) text += "; the icon's picture carried over";
  if (result.versionCarried) text += "; the version information carried over";
  // A replaced player is named as the built-in player for the song's format, or as the file given
  // with its quoted path.
  if (core::HasMusic(reading.header) && result.playerReplaced) {
    text += "; player image " + (options.player.empty()
                                     ? "built-in " + PlayerName(reading.music.songFormat) + " for its " +
                                           core::SongFormatName(reading.music.songFormat) + " song"
                                     : Quoted(options.player));
  }
  text += "\n";
  for (const std::string& note : ProjectorNotes("the projector", reading.projector)) text += "  note: " + note + "\n";
  if (report.version.present && !report.version.readable) {
    text += "  left out the version information of " + Quoted(options.file) + ": " + report.version.problem + "\n";
  }
  // Bytes after the segments are not copied into the new file; their count is reported so nothing
  // goes missing unnoticed.
  uint64_t trailing = reading.UnknownTrailingBytes(report.fileSize);
  if (trailing != 0) text += "  left out the " + std::to_string(trailing) + " bytes after the segments\n";
  // A signature is dropped along with its bytes, so the output must be signed again.
  if (reading.signature.present) {
    text += "  dropped the signature of " + Quoted(options.file) + " (" +
            DescribeSignature(reading.signature.length, reading.signature.padding) + "); sign " + options.output +
            " again\n";
  }
  return text;
}

}  // namespace

int Rebase(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out, std::string* err) {
  RebaseOptions options;
  std::string error;
  if (!ParseRebaseOptions(args, &options, &error)) return Fail(error, err);
  RebaseResult result;
  if (!RebasePackage(options, images, &result, &error)) return Fail(error, err);
  *out += Summary(options, result);
  return kExitOk;
}

}  // namespace packtool
