#include "rebase.h"

#include <memory>

#include "output_set.h"
#include "package_writer.h"
#include "projector_file.h"
#include "song_file.h"

namespace packaging {
namespace {

std::string Reasons(const PackageReading& reading) {
  std::string text;
  for (uint32_t bit : BreachBits(reading.PackageBreaches())) {
    text += std::string(text.empty() ? "" : "; ") + BreachText(bit);
  }
  return text;
}

// A foreign launcher image says nothing about the variant; the package
// tells it: it is valid at one of the two offsets only.
bool ChooseReading(const std::string& path, const PackageReport& report, const PackageReading** chosen,
                   std::string* error) {
  std::vector<const PackageReading*> valid;
  for (const PackageReading& reading : report.readings) {
    if (reading.PackageBreaches() == 0) valid.push_back(&reading);
  }
  if (valid.size() == 1) {
    *chosen = valid[0];
    return true;
  }
  if (valid.size() > 1) {
    *error = Quoted(path) + " holds a valid package at both package offsets; it cannot be told which is meant";
    return false;
  }
  *error = Quoted(path) + " holds no valid package:";
  for (const PackageReading& reading : report.readings) {
    *error += std::string(" at offset ") + std::to_string(reading.packageOffset) + " (" +
              VariantLongName(reading.variant) + "): " + Reasons(reading) + ";";
  }
  error->pop_back();
  return false;
}

struct NewImages {
  Variant variant;
  std::vector<uint8_t> launcher;
  std::vector<uint8_t> player;  // empty: keep the input's
  bool pictureCarried = false;
  bool versionCarried = false;
};

// A picture given with --icon goes along to the new launcher; the input's
// built-in picture (or one packtool cannot tell) gives way to the new
// launcher's own.
bool CarryIcon(InputFile* in, const std::string& inPath, const PackageReport& report, const PackageReading& reading,
               NewImages* images, std::string* error) {
  if (report.icon.picture != IconPicture::kOther) return true;
  std::vector<uint8_t> old(reading.packageOffset);
  if (!in->ReadAt(0, old.data(), old.size())) {
    *error = "cannot read " + Quoted(inPath);
    return false;
  }
  images->pictureCarried = true;
  return launcher_resources::CarryPicture(&images->launcher, "new launcher", old.data(), old.size(), inPath, error);
}

// The current player variant for the package's song, unless one is given.
bool LoadNewPlayer(const RebaseOptions& options, const BuiltInImages& images, const PackageReading& reading,
                   NewImages* chosen, std::string* error) {
  if (!options.player.empty()) return LoadPlayer(options.player, images, SongFormat::kMidi, &chosen->player, error);
  if (!reading.music.songKnown) {
    *error = "the song in " + Quoted(options.file) + " " + core::kNotASong +
             ", so no built-in player plays it; keep its player with --keep-player or give one with --player FILE";
    return false;
  }
  return LoadPlayer("", images, reading.music.songFormat, &chosen->player, error);
}

// Version information was given by the author for this presentation (no
// launcher carries any as built), so it goes along whatever the launcher;
// only the file name it records is the new one.
bool CarryVersion(const PackageReport& report, const std::string& outPath, NewImages* images, std::string* error) {
  if (!report.version.readable) return true;
  launcher_resources::VersionInfo info = report.version.info;
  for (launcher_resources::VersionString& s : info.strings) {
    if (s.key == launcher_resources::kOriginalFilenameKey) s.value = FileNameOf(outPath);
  }
  images->versionCarried = true;
  return launcher_resources::SetLauncherVersion(&images->launcher, "new launcher", info, error);
}

bool LoadNewImages(const RebaseOptions& options, const BuiltInImages& images, const PackageReading& reading,
                   NewImages* chosen, std::string* error) {
  chosen->variant = options.variant.value_or(reading.variant);
  bool loaded = options.launcher.empty()
                    ? BuiltInLauncher(images, chosen->variant, &chosen->launcher, error)
                    : LoadLauncherFile(options.launcher, options.variant, &chosen->variant,
                                       &chosen->launcher, error);
  if (!loaded) return false;
  if (!core::HasMusic(reading.header) || options.keepPlayer) return true;
  return LoadNewPlayer(options, images, reading, chosen, error);
}

// Launcher, then the input's header, segments and sound extension record as
// they are; the player segment comes from `images.player` unless that is empty.
bool WriteRebased(InputFile* in, const std::string& inPath, const PackageReading& reading,
                  const NewImages& images, OutputFile* out, std::string* error) {
  launcher_resources::RunningChecksum checksum;
  ProgressTally tally = {nullptr, 0, 0, images.versionCarried ? &checksum : nullptr};
  const std::vector<uint8_t>& launcher = images.launcher;
  if (!WriteLauncher(out, launcher.data(), launcher.size(), &tally, error)) return false;
  if (!CopyRange(in, inPath, reading.packageOffset, core::kPackageHeaderSize, out, error, &tally)) return false;
  for (int i = 0; i < reading.segmentCount; ++i) {
    const core::Segment& segment = reading.segments[i];
    if (segment.id == core::kPlayerSegment && !images.player.empty()) {
      if (!WriteCounted(out, images.player.data(), images.player.size(), &tally, error)) return false;
    } else if (!CopyRange(in, inPath, segment.offset, segment.length, out, error, &tally)) {
      return false;
    }
  }
  // The record is the package's own, whatever launcher carries it.
  const ExtensionReport& extension = reading.extension;
  if (extension.Sound() && !CopyRange(in, inPath, extension.offset, extension.length, out, error, &tally)) return false;
  return FinishChecksum(out, launcher.data(), launcher.size(), tally, error);
}

}  // namespace

bool RebasePackage(const RebaseOptions& options, const BuiltInImages& images, RebaseResult* result,
                   std::string* error) {
  const std::vector<NamedInput> inputs = {
      {"packaged file", options.file}, {"launcher image", options.launcher}, {"player image", options.player}};
  if (!RefuseOutputOverInput(options.output, inputs, error)) return false;
  std::unique_ptr<InputFile> in(new InputFile);
  if (!ReadPackageFile(options.file, images, "", std::nullopt, in.get(), &result->report, error)) return false;
  const PackageReading* reading = nullptr;
  if (!ChooseReading(options.file, result->report, &reading, error)) return false;
  result->reading = *reading;
  ReadMusic(in.get(), images, &result->reading);
  // A package whose projector the launcher cannot start is no presentation
  // to move onto a new launcher.
  if (!result->reading.projector.Accepted()) {
    *error = DescribeProjector("the projector in " + Quoted(options.file), result->reading.projector);
    return false;
  }

  NewImages newImages;
  if (!LoadNewImages(options, images, result->reading, &newImages, error)) return false;
  if (!CarryIcon(in.get(), options.file, result->report, result->reading, &newImages, error)) return false;
  if (!CarryVersion(result->report, options.output, &newImages, error)) return false;
  OutputFile output;
  if (!output.Create(options.output, error)) return false;
  if (!WriteRebased(in.get(), options.file, result->reading, newImages, &output, error)) return false;
  if (!output.Commit(true, error)) return false;
  result->variant = newImages.variant;
  result->playerReplaced = !newImages.player.empty();
  result->pictureCarried = newImages.pictureCarried;
  result->versionCarried = newImages.versionCarried;
  return true;
}

}  // namespace packaging
