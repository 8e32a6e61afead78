/*
 * Turns build options into a package. It collects included files, refuses an output that would
 * overwrite any input, and fills the package header with the title encoded in the chosen code
 * page. It then loads the launcher image and gives it the icon and then the version information,
 * opens and checks the projector, song and player, and hands all of it to WritePackage. The
 * launcher is changed in memory before any segment file is opened, so a launcher that cannot take
 * the icon or version fails the build before the larger inputs are read.
 */
#include "build_package.h"

#include <string.h>

#include "version_launcher.h"
#include "output_set.h"

namespace packaging {
namespace {

// The output's own name goes in as the name the file was made with.
bool GiveVersion(const launcher_resources::VersionFields& fields, const std::string& output,
                 const std::string& launcherName, std::vector<uint8_t>* launcher, std::string* error) {
  launcher_resources::VersionInfo info;
  // When a field is wrong, MakeVersionInfo has already filled `error`, and the launcher is left
  // unchanged.
  if (launcher_resources::MakeVersionInfo(fields, FileNameOf(output), &info, error) != launcher_resources::Field::kNone) {
    return false;
  }
  return launcher_resources::SetLauncherVersion(launcher, launcherName, info, error);
}

bool CheckSegmentSize(const std::string& path, const char* what, const InputFile& file, std::string* error) {
  // A segment of zero bytes is refused, and so is one above kLargestSegmentLength, the most the
  // launcher reads.
  if (file.Size() == 0) {
    *error = Quoted(path) + " is empty; a " + what + " needs at least 1 byte";
    return false;
  }
  if (file.Size() > core::kLargestSegmentLength) {
    *error = Quoted(path) + " is " + std::to_string(file.Size()) + " bytes; the launcher reads a " + what +
             " of at most " + std::to_string(core::kLargestSegmentLength) + " bytes";
    return false;
  }
  return true;
}

bool OpenSegmentFile(const std::string& path, const char* what, InputFile* file, std::string* error) {
  // The size is checked only once the file has opened, so a failed open keeps its own message in
  // `error`.
  return file->Open(path, error) && CheckSegmentSize(path, what, *file, error);
}

bool EncodeTitle(const std::string& utf8, int codePage, core::PackageHeader* header, std::string* error) {
  TitleCheck title = CheckTitle(utf8, codePage);
  std::string page = "code page " + std::to_string(codePage);
  switch (title.problem) {
    case TitleProblem::kNotUtf8:
      *error = "the title is not valid UTF-8";
      return false;
    case TitleProblem::kNotInCodePage:
      *error = "the title's character '" + title.offending + "' cannot be written in " + page;
      return false;
    case TitleProblem::kTooLong:
      *error = "the title takes " + std::to_string(title.ansi.size()) + " bytes in " + page + "; at most " +
               std::to_string(kLongestTitle) + " fit";
      return false;
    case TitleProblem::kNone:
      break;
  }
  // The whole field is zeroed first, so after a shorter title the rest of the field holds NULs.
  memset(header->title, 0, sizeof header->title);
  memcpy(header->title, title.ansi.data(), title.ansi.size());
  return true;
}

}  // namespace

TitleCheck CheckTitle(const std::string& utf8, int codePage) {
  TitleCheck check;
  switch (EncodeAnsi(utf8, codePage, &check.ansi, &check.offending)) {
    case EncodeResult::kInvalidUtf8: check.problem = TitleProblem::kNotUtf8; break;
    case EncodeResult::kNotRepresentable: check.problem = TitleProblem::kNotInCodePage; break;
    case EncodeResult::kOk:
      // The limit counts bytes in the code page, not characters, so the same title may fit one
      // code page and not another.
      if (check.ansi.size() > kLongestTitle) check.problem = TitleProblem::kTooLong;
      break;
  }
  return check;
}

std::string DescribeMusic(const BuildOptions& options, const BuildSummary& summary) {
  std::string song = options.musicMode == core::kMusicLoop ? "song played in a loop, " : "song played once, ";
  song += core::SongFormatName(summary.songFormat);
  // Gives, for example, "song played once, " followed by the format name; the player is added only
  // when a file was named.
  if (options.player.empty()) return song;
  return song + ", player " + Quoted(options.player);
}

bool BuildPackage(const BuildOptions& options, const BuiltInImages& images, WriteProgress* progress,
                  BuildSummary* summary, std::string* error) {
  ExtensionInputs extension;
  extension.runLimit = options.runLimit;
  if (!options.include.empty() && !CollectBundle(options.include, &extension.files, error)) return false;
  // The extension goes into the package only with a run limit other than the default or with
  // included files; otherwise WritePackage gets null.
  bool extended = options.runLimit != core::kRunLimitDefault || !options.include.empty();
  std::vector<NamedInput> inputs = {{"projector", options.projector}, {"song", options.song},
                                    {"player image", options.player}, {"launcher image", options.launcher},
                                    {"icon", options.icon}};
  for (const BundleInput& file : extension.files) inputs.push_back({"included file", file.path});
  // Every named input, included files too, is checked against the output before anything is
  // written.
  if (!RefuseOutputOverInput(options.output, inputs, error)) return false;
  core::PackageHeader header = {};
  header.musicMode = options.musicMode;
  header.placementMode = options.placementMode;
  header.x = options.x;
  header.y = options.y;
  header.maximizeFlag = options.maximize ? 1 : 0;
  if (!EncodeTitle(options.title, options.codePage, &header, error)) return false;

  Variant* variant = &summary->variant;
  *variant = options.variant.value_or(Variant::kSix);
  std::vector<uint8_t> launcher;
  bool loaded = options.launcher.empty()
                    ? BuiltInLauncher(images, *variant, &launcher, error)
                    : LoadLauncherFile(options.launcher, options.variant, variant, &launcher, error);
  if (!loaded) return false;
  // Messages name the launcher by its path, or by its built-in name.
  std::string launcherName = options.launcher.empty() ? BuiltInLauncherName(*variant) : options.launcher;
  if (!options.icon.empty() && !GiveIconFile(options.icon, launcherName, &launcher, error)) return false;
  bool versioned = options.version.Any();
  // The version is given after the icon, and `versioned` is passed on to WritePackage.
  if (versioned && !GiveVersion(options.version, options.output, launcherName, &launcher, error)) return false;

  InputFile projector;
  if (!OpenSegmentFile(options.projector, "projector", &projector, error)) return false;
  if (!CheckProjectorFile(options.projector, &projector, &summary->projector, error)) return false;
  InputFile song;
  std::vector<uint8_t> player;
  summary->music = !options.song.empty();
  if (summary->music) {
    // A song the player cannot play would make a presentation without music
    // and without a word: it is refused by its content, whatever its name.
    if (!OpenSongFile(options.song, &song, &summary->songFormat, error)) return false;
    if (!CheckSegmentSize(options.song, "song", song, error)) return false;
    // A player is loaded, for the song's format, only when there is a song; otherwise `player`
    // stays empty.
    if (!LoadPlayer(options.player, images, summary->songFormat, &player, error)) return false;
  }

  // Without a song, the song pointer is null.
  PackageInputs package = {*variant, launcher.data(), &projector, options.projector,
                           options.song.empty() ? nullptr : &song, options.song,
                           player.data(), header, progress, versioned, extended ? &extension : nullptr};
  return WritePackage(package, options.output, error);
}

}  // namespace packaging
