#include "packtool.h"

#include <string.h>

#include <algorithm>

#include "codepage.h"
#include "commands.h"
#include "file_io.h"
#include "icon_launcher.h"
#include "options.h"
#include "package_reader.h"
#include "package_writer.h"
#include "paths.h"
#include "rebase.h"
#include "report_format.h"
#include "signature.h"

namespace packtool {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

int Fail(const std::string& message, std::string* err) {
  std::string line = "packtool: ";
  for (char c : message) line += static_cast<uint8_t>(c) < 0x20 ? '?' : c;
  *err += line + "\n";
  return kExitError;
}

bool ReadWhole(const std::string& path, InputFile* file, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->resize(static_cast<size_t>(file->Size()));
  if (file->ReadAt(0, bytes->data(), bytes->size())) return true;
  *error = "cannot read " + Quoted(path);
  return false;
}

// A launcher image signed on its own cannot carry a package: its signature
// would cover bytes that the package takes the place of.
std::string SignedLauncherHint(InputFile* file) {
  CertificateTable table;
  std::string ignored;
  if (!ReadCertificateTable(file, 0, &table, &ignored) || !table.present) return "";
  return "; it is signed (" + DescribeSignature(table.length, table.padding) +
         "): give the unsigned launcher image and sign the packaged file instead";
}

// "62464 (six-icon variant) or 82944 (nine-icon variant)"
std::string LauncherLengths() {
  std::string text;
  for (Variant variant : core::kVariants) {
    if (!text.empty()) text += " or ";
    text += std::to_string(PackageOffset(variant)) + " (" + VariantLongName(variant) + ")";
  }
  return text;
}

bool LoadLauncherFile(const std::string& path, bool variantGiven, Variant* variant, std::vector<uint8_t>* bytes,
                      std::string* error) {
  InputFile file;
  if (!file.Open(path, error)) return false;
  uint64_t size = file.Size();
  if (variantGiven && size != PackageOffset(*variant)) {
    *error = Quoted(path) + " is " + std::to_string(size) + " bytes; a launcher image of the " +
             VariantLongName(*variant) + " is " + std::to_string(PackageOffset(*variant)) + " bytes" +
             SignedLauncherHint(&file);
    return false;
  }
  if (!variantGiven && !VariantForLength(size, variant)) {
    *error = Quoted(path) + " is " + std::to_string(size) + " bytes; a launcher image is " + LauncherLengths() +
             " bytes" + SignedLauncherHint(&file);
    return false;
  }
  return ReadWhole(path, &file, bytes, error);
}

bool BuiltInLauncher(const BuiltInImages& images, Variant variant, std::vector<uint8_t>* bytes,
                     std::string* error) {
  const Image& image = variant == Variant::kSix ? images.six : images.nine;
  if (image.size == 0) {
    *error = std::string("this packtool carries no launcher image of the ") + VariantLongName(variant) +
             "; give one with --launcher FILE";
    return false;
  }
  if (image.size != PackageOffset(variant)) {
    *error = std::string("the built-in launcher image of the ") + VariantLongName(variant) + " is " +
             std::to_string(image.size) + " bytes instead of " + std::to_string(PackageOffset(variant)) +
             "; rebuild packtool";
    return false;
  }
  bytes->assign(image.bytes, image.bytes + image.size);
  return true;
}

bool LoadPlayer(const std::string& path, const BuiltInImages& images, std::vector<uint8_t>* bytes,
                std::string* error) {
  if (path.empty()) {
    if (images.player.size == 0) {
      *error = "this packtool carries no player image; give one with --player FILE";
      return false;
    }
    bytes->assign(images.player.bytes, images.player.bytes + images.player.size);
    if (bytes->size() == core::kPlayerImageSize) return true;
    *error = "the built-in player image is " + std::to_string(bytes->size()) + " bytes instead of " +
             std::to_string(core::kPlayerImageSize) + "; rebuild packtool";
    return false;
  }
  InputFile file;
  if (!file.Open(path, error)) return false;
  if (file.Size() != core::kPlayerImageSize) {
    *error = Quoted(path) + " is " + std::to_string(file.Size()) +
             " bytes; a player image is exactly " + std::to_string(core::kPlayerImageSize) + " bytes";
    return false;
  }
  return ReadWhole(path, &file, bytes, error);
}

namespace {

// The launcher image wears the picture of the --icon file in place.
bool GiveIcon(const BuildOptions& options, Variant variant, std::vector<uint8_t>* launcher, std::string* error) {
  InputFile file;
  if (!file.Open(options.icon, error)) return false;
  if (file.Size() > launcher_icon::kLargestIconFile) {
    *error = Quoted(options.icon) + " is " + std::to_string(file.Size()) + " bytes; an icon is taken from a file of at most " +
             std::to_string(launcher_icon::kLargestIconFile) + " bytes";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWhole(options.icon, &file, &bytes, error)) return false;
  std::string launcherName = options.launcher.empty()
                                 ? std::string("built-in ") + VariantLongName(variant)
                                 : options.launcher;
  return launcher_icon::SetLauncherIcon(launcher, launcherName, bytes, options.icon, error);
}

bool OpenSegmentFile(const std::string& path, const char* what, InputFile* file, std::string* error) {
  if (!file->Open(path, error)) return false;
  if (file->Size() == 0) {
    *error = Quoted(path) + " is empty; a " + what + " needs at least 1 byte";
    return false;
  }
  if (file->Size() > kLargestSegment) {
    *error = Quoted(path) + " is " + std::to_string(file->Size()) + " bytes; the launcher reads a " + what +
             " of at most " + std::to_string(kLargestSegment) + " bytes";
    return false;
  }
  return true;
}

bool EncodeTitle(const std::string& utf8, int codePage, core::PackageHeader* header, std::string* error) {
  std::string ansi;
  std::string offending;
  std::string page = "code page " + std::to_string(codePage);
  switch (EncodeAnsi(utf8, codePage, &ansi, &offending)) {
    case EncodeResult::kInvalidUtf8:
      *error = "the title is not valid UTF-8";
      return false;
    case EncodeResult::kNotRepresentable:
      *error = "the title's character '" + offending + "' cannot be written in " + page;
      return false;
    case EncodeResult::kOk:
      break;
  }
  if (ansi.size() >= core::kTitleFieldSize) {
    *error = "the title takes " + std::to_string(ansi.size()) + " bytes in " + page + "; at most 255 fit";
    return false;
  }
  memset(header->title, 0, sizeof header->title);
  memcpy(header->title, ansi.data(), ansi.size());
  return true;
}

int Build(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out, std::string* err) {
  BuildOptions options;
  std::string error;
  if (!ParseBuildOptions(args, &options, &error)) return Fail(error, err);
  Variant variant = options.variant;
  if (!BuildPackage(options, images, nullptr, &variant, &error)) return Fail(error, err);
  *out += "wrote " + options.output + " (" + VariantLongName(variant) + ", music mode " +
          std::to_string(options.musicMode) + ")\n";
  return kExitOk;
}

}  // namespace

bool KnownLaunchers(const BuiltInImages& images, const std::string& launcherPath, std::vector<uint8_t>* fileBytes,
                    std::vector<LauncherImage>* launchers, std::string* error) {
  if (images.six.size == PackageOffset(Variant::kSix)) {
    launchers->push_back({Variant::kSix, images.six.bytes, "built-in image", true, {}});
  }
  if (images.nine.size == PackageOffset(Variant::kNine)) {
    launchers->push_back({Variant::kNine, images.nine.bytes, "built-in image", true, {}});
  }
  if (!launcherPath.empty()) {
    Variant variant = Variant::kSix;
    if (!LoadLauncherFile(launcherPath, false, &variant, fileBytes, error)) return false;
    launchers->push_back({variant, fileBytes->data(), launcherPath, false, {}});
  }
  // A launcher without a readable icon group is recognised byte for byte.
  for (LauncherImage& launcher : *launchers) {
    std::string ignored;
    launcher_icon::ReadLauncherIcon(launcher.bytes, PackageOffset(launcher.variant), launcher.origin, &launcher.icon,
                                    &ignored);
  }
  return true;
}

namespace {

bool ReadReport(const std::string& path, const BuiltInImages& images, const std::string& launcherPath,
                bool variantGiven, Variant variant, InputFile* file, PackageReport* report, std::string* error) {
  std::vector<uint8_t> launcherBytes;
  std::vector<LauncherImage> launchers;
  if (!KnownLaunchers(images, launcherPath, &launcherBytes, &launchers, error)) return false;
  if (!file->Open(path, error)) return false;
  if (ReadPackage(file, launchers, variantGiven ? &variant : nullptr, report, error)) return true;
  *error = "cannot read " + Quoted(path) + ": " + *error;
  return false;
}

int Show(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out, std::string* err) {
  ShowOptions options;
  std::string error;
  if (!ParseShowOptions(args, &options, &error)) return Fail(error, err);
  InputFile file;
  PackageReport report;
  if (!ReadReport(options.file, images, options.launcher, options.variantGiven, options.variant, &file, &report,
                  &error)) {
    return Fail(error, err);
  }
  *out += options.json ? FormatReportJson(options.file, report, options.codePage)
                       : FormatReportText(options.file, report, options.codePage);
  return report.Valid() ? kExitOk : kExitInvalidPackage;
}

// The launcher's icon group as an .ico file, read from the start of `file`.
bool LauncherIconFile(InputFile* file, const std::string& fileName, std::vector<uint8_t>* ico, std::string* error) {
  std::vector<uint8_t> prefix(static_cast<size_t>(
      std::min<uint64_t>(file->Size(), std::max(PackageOffset(Variant::kSix), PackageOffset(Variant::kNine)))));
  if (!file->ReadAt(0, prefix.data(), prefix.size())) {
    *error = "cannot read " + Quoted(fileName);
    return false;
  }
  launcher_icon::LauncherIcon icon;
  if (!launcher_icon::ReadLauncherIcon(prefix.data(), prefix.size(), fileName, &icon, error)) return false;
  *ico = launcher_icon::GroupAsIcoFile(prefix.data(), icon.entries);
  return true;
}

int Extract(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out,
            std::string* err) {
  ExtractOptions options;
  std::string error;
  if (!ParseExtractOptions(args, &options, &error)) return Fail(error, err);
  InputFile file;
  PackageReport report;
  if (!ReadReport(options.file, images, options.launcher, options.variantGiven, options.variant, &file, &report,
                  &error)) {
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

}  // namespace

bool BuildPackage(const BuildOptions& options, const BuiltInImages& images, WriteProgress* progress,
                  Variant* variant, std::string* error) {
  core::PackageHeader header = {};
  header.musicMode = options.musicMode;
  header.placementMode = options.placementMode;
  header.x = options.x;
  header.y = options.y;
  header.maximizeFlag = options.maximize ? 1 : 0;
  if (!EncodeTitle(options.title, options.codePage, &header, error)) return false;

  *variant = options.variant;
  std::vector<uint8_t> launcher;
  bool loaded = options.launcher.empty()
                    ? BuiltInLauncher(images, *variant, &launcher, error)
                    : LoadLauncherFile(options.launcher, options.variantGiven, variant, &launcher, error);
  if (!loaded) return false;
  if (!options.icon.empty() && !GiveIcon(options, *variant, &launcher, error)) return false;

  InputFile projector;
  if (!OpenSegmentFile(options.projector, "projector", &projector, error)) return false;
  InputFile song;
  std::vector<uint8_t> player;
  if (!options.song.empty()) {
    if (!OpenSegmentFile(options.song, "song", &song, error)) return false;
    if (!LoadPlayer(options.player, images, &player, error)) return false;
  }

  PackageInputs inputs = {*variant, launcher.data(), &projector, options.projector,
                          options.song.empty() ? nullptr : &song, options.song,
                          player.data(), header, progress};
  return WritePackage(inputs, options.output, error);
}

int RunPacktool(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out,
                std::string* err) {
  if (args.empty()) return Fail("no command; see packtool --help", err);
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    *out += kUsage;
    return kExitOk;
  }
  struct Command {
    const char* name;
    std::string help;
    int (*run)(const std::vector<std::string>&, const BuiltInImages&, std::string*, std::string*);
  };
  const Command kCommands[] = {
      {"build", BuildHelp(), Build}, {"show", kShowHelp, Show}, {"extract", kExtractHelp, Extract},
      {"rebase", kRebaseHelp, Rebase}};
  for (const Command& known : kCommands) {
    if (command != known.name) continue;
    if (WantsHelp(rest)) {
      *out += known.help;
      return kExitOk;
    }
    return known.run(rest, images, out, err);
  }
  return Fail("unknown command '" + command + "'; see packtool --help", err);
}

}  // namespace packtool
