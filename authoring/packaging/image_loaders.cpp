/*
 * Loads the launcher, player and icon images a package is made of, from files the author names or
 * from images built into the program, and refuses any whose length differs from the layout's:
 * PackageOffset of a variant for a launcher, core::kPlayerImageSize for a player, at most
 * kLargestIconFile for an icon source. Reading a packaged file first gathers the launchers it may
 * be recognised by, then opens and reads the package, then reads the music and projector of each
 * reading. LauncherIconFile takes the icon group out of a file's leading launcher bytes as an .ico
 * file.
 */
#include "image_loaders.h"

#include <algorithm>

#include "icon_launcher.h"
#include "project_version.h"
#include "projector_file.h"
#include "signature.h"
#include "song_file.h"

namespace packaging {
namespace {

// The caller has opened the file and usually checked its size; the buffer takes the whole file and
// is read from offset 0, and a failed read names only the path.
bool ReadWhole(const std::string& path, InputFile* file, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->resize(static_cast<size_t>(file->Size()));
  if (file->ReadAt(0, bytes->data(), bytes->size())) return true;
  *error = "cannot read " + Quoted(path);
  return false;
}

// The way out for a launcher image that names a signature.
constexpr char kSignThePackagedFile[] = "give the unsigned launcher image and sign the packaged file instead";

// A launcher image signed on its own cannot carry a package: its signature
// would cover bytes that the package takes the place of.
std::string SignedLauncherHint(InputFile* file) {
  // Any failure to read the table gives an empty hint, so callers can always append the result to
  // their message.
  CertificateTable table;
  std::string ignored;
  if (!ReadCertificateTable(file, 0, &table, &ignored) || !table.present) return "";
  return "; it is signed (" + DescribeSignature(table.length, table.padding) + "): " + kSignThePackagedFile;
}

// Every packaged file keeps its launcher's security directory entry as it
// is: one that is set points the file's signature at bytes of the package,
// and `show` calls such a file broken.
bool NamesASignature(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  // The table is read from the bytes already in memory, and a table that cannot be read counts as
  // no signature, so only a present one refuses the image.
  MemorySource source(bytes.data(), bytes.size());
  CertificateTable table;
  std::string ignored;
  if (!ReadCertificateTable(&source, bytes.size(), &table, &ignored) || !table.present) return false;
  *error = Quoted(path) + " names a certificate table in its security directory (offset " +
           std::to_string(table.offset) + ", length " + std::to_string(table.length) + "): " + kSignThePackagedFile;
  return true;
}

// "62464 (six-icon variant) or 82944 (nine-icon variant)"
std::string LauncherLengths() {
  std::string text;
  // The lengths are joined with " or " in the order of core::kVariants.
  for (Variant variant : core::kVariants) {
    if (!text.empty()) text += " or ";
    text += std::to_string(PackageOffset(variant)) + " (" + VariantLongName(variant) + ")";
  }
  return text;
}

}  // namespace

bool LoadLauncherFile(const std::string& path, std::optional<Variant> expected, Variant* variant,
                      std::vector<uint8_t>* bytes, std::string* error) {
  InputFile file;
  if (!file.Open(path, error)) return false;
  uint64_t size = file.Size();
  // With an expected variant the length must match it exactly, and the signature hint explains the
  // refusal when the image turns out to be signed.
  if (expected && size != PackageOffset(*expected)) {
    *error = Quoted(path) + " is " + std::to_string(size) + " bytes; a launcher image of the " +
             VariantLongName(*expected) + " is " + std::to_string(PackageOffset(*expected)) + " bytes" +
             SignedLauncherHint(&file);
    return false;
  }
  if (expected) *variant = *expected;
  // Without one, the length alone picks the variant, so a file of any other length is refused
  // before it is read.
  if (!expected && !VariantForLength(size, variant)) {
    *error = Quoted(path) + " is " + std::to_string(size) + " bytes; a launcher image is " + LauncherLengths() +
             " bytes" + SignedLauncherHint(&file);
    return false;
  }
  // The bytes are read only after the length check, so their size is that variant's PackageOffset;
  // they stay filled when the image is then refused for naming a signature.
  return ReadWhole(path, &file, bytes, error) && !NamesASignature(path, *bytes, error);
}

bool BuiltInLauncher(const BuiltInImages& images, Variant variant, std::vector<uint8_t>* bytes,
                     std::string* error) {
  // Any variant other than kSix takes the nine-icon image.
  const Image& image = variant == Variant::kSix ? images.six : images.nine;
  if (image.size == 0) {
    *error = std::string("this packtool carries no launcher image of the ") + VariantLongName(variant) +
             "; give one with --launcher FILE";
    return false;
  }
  // A built-in image of the wrong length can only come from the build, so the message asks for a
  // rebuild rather than a file.
  if (image.size != PackageOffset(variant)) {
    *error = std::string("the built-in launcher image of the ") + VariantLongName(variant) + " is " +
             std::to_string(image.size) + " bytes instead of " + std::to_string(PackageOffset(variant)) +
             "; rebuild packtool";
    return false;
  }
  bytes->assign(image.bytes, image.bytes + image.size);
  return true;
}

bool LoadPlayer(const std::string& path, const BuiltInImages& images, core::SongFormat format,
                std::vector<uint8_t>* bytes, std::string* error) {
  if (path.empty()) {
    const Image& player = images.player(format);
    std::string name = core::SongFormatName(format);
    if (player.size == 0) {
      *error = "this packtool carries no " + name + " player image; give one with --player FILE";
      return false;
    }
    bytes->assign(player.bytes, player.bytes + player.size);
    // The bytes are copied before the length check, so on this failure `bytes` holds the
    // wrong-length image.
    if (bytes->size() == core::kPlayerImageSize) return true;
    *error = "the built-in " + name + " player image is " + std::to_string(bytes->size()) + " bytes instead of " +
             std::to_string(core::kPlayerImageSize) + "; rebuild packtool";
    return false;
  }
  InputFile file;
  if (!file.Open(path, error)) return false;
  // The length is checked before reading, so a file of the wrong size is never loaded.
  if (file.Size() != core::kPlayerImageSize) {
    *error = Quoted(path) + " is " + std::to_string(file.Size()) +
             " bytes; a player image is exactly " + std::to_string(core::kPlayerImageSize) + " bytes";
    return false;
  }
  return ReadWhole(path, &file, bytes, error);
}

bool GiveIconFile(const std::string& iconPath, const std::string& launcherName, std::vector<uint8_t>* launcher,
                  std::string* error) {
  InputFile file;
  if (!file.Open(iconPath, error)) return false;
  if (file.Size() > launcher_resources::kLargestIconFile) {
    *error = Quoted(iconPath) + " is " + std::to_string(file.Size()) +
             " bytes; an icon is taken from a file of at most " + std::to_string(launcher_resources::kLargestIconFile) +
             " bytes";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWhole(iconPath, &file, &bytes, error)) return false;
  // The icon is written into `launcher` in place; the read icon bytes are only borrowed for the
  // call.
  return launcher_resources::SetLauncherIcon(launcher, launcherName, bytes, iconPath, error);
}

std::string BuiltInLauncherName(Variant variant) { return std::string("built-in ") + VariantLongName(variant); }

namespace {

// The built-in launcher images and a --launcher file, the images a packaged
// file's variant is recognised by.
bool KnownLaunchers(const BuiltInImages& images, const std::string& launcherPath, std::vector<uint8_t>* fileBytes,
                    std::vector<LauncherImage>* launchers, std::string* error) {
  // Each built-in image enters only when its length is right, so one that is absent (size 0) or
  // malformed is silently left out.
  const std::string builtIn = "built-in image of " PROJECT_VERSION_TEXT;
  if (images.six.size == PackageOffset(Variant::kSix)) {
    launchers->push_back({Variant::kSix, images.six.bytes, builtIn, true, {}, {}});
  }
  if (images.nine.size == PackageOffset(Variant::kNine)) {
    launchers->push_back({Variant::kNine, images.nine.bytes, builtIn, true, {}, {}});
  }
  if (!launcherPath.empty()) {
    Variant variant = Variant::kSix;
    if (!LoadLauncherFile(launcherPath, std::nullopt, &variant, fileBytes, error)) return false;
    // This entry points into `fileBytes`, which must outlive `launchers` and not be resized;
    // ReadPackageFile keeps both in the same scope.
    launchers->push_back({variant, fileBytes->data(), launcherPath, false, {}, {}});
  }
  for (size_t i = 0; i < kEarlierLauncherCount; ++i) {
    const EarlierLauncher& earlier = kEarlierLaunchers[i];
    // Earlier launchers carry no bytes, only a digest, so the icon loop below skips them.
    launchers->push_back({earlier.variant, nullptr, std::string("image of ") + earlier.build, true, {}, earlier.digest});
  }
  // A launcher without a readable icon group is recognised byte for byte.
  for (LauncherImage& launcher : *launchers) {
    if (launcher.bytes == nullptr) continue;
    std::string ignored;
    // A failed icon read is ignored: the launcher stays in the list and is matched byte for byte
    // instead.
    launcher_resources::ReadLauncherIcon(launcher.bytes, PackageOffset(launcher.variant), launcher.origin, &launcher.icon,
                                    &ignored);
  }
  return true;
}

}  // namespace

bool ReadPackageFile(const std::string& path, const BuiltInImages& images, const std::string& launcherPath,
                     std::optional<Variant> forced, InputFile* file, PackageReport* report, std::string* error) {
  std::vector<uint8_t> launcherBytes;
  std::vector<LauncherImage> launchers;
  if (!KnownLaunchers(images, launcherPath, &launcherBytes, &launchers, error)) return false;
  if (!file->Open(path, error)) return false;
  // An absent `forced` is passed as a null pointer; any error from the reading is prefixed with
  // the path.
  if (!ReadPackage(file, launchers, forced ? &*forced : nullptr, report, error)) {
    *error = "cannot read " + Quoted(path) + ": " + *error;
    return false;
  }
  // Every reading gets its music and projector read; neither call can make the whole read fail.
  for (PackageReading& reading : report->readings) {
    ReadMusic(file, images, &reading);
    ReadProjector(file, &reading);
  }
  return true;
}

uint64_t LauncherLength(const PackageReport& report) {
  if (report.launcherRecognised) return PackageOffset(report.recognisedVariant);
  // An unrecognised launcher is taken as long as the longer variant; with the lengths of 62464 and
  // 82944 noted above, that is 82944.
  return std::max(PackageOffset(Variant::kSix), PackageOffset(Variant::kNine));
}

bool LauncherIconFile(ByteSource* file, uint64_t launcherLength, const std::string& fileName,
                      std::vector<uint8_t>* ico, std::string* error) {
  // A file shorter than `launcherLength` is read only to its end, e.g. a 50000-byte file with a
  // length of 82944 reads 50000 bytes.
  std::vector<uint8_t> launcher(static_cast<size_t>(std::min(file->Size(), launcherLength)));
  if (!file->ReadAt(0, launcher.data(), launcher.size())) {
    *error = "cannot read " + Quoted(fileName);
    return false;
  }
  launcher_resources::LauncherIcon icon;
  if (!launcher_resources::ReadLauncherIcon(launcher.data(), launcher.size(), fileName, &icon, error)) return false;
  // Each image is in it once; only the directory of a group whose images
  // take nearly all of the launcher could make it longer.
  uint64_t length = launcher_resources::IcoFileLength(icon.entries);
  // Refusing here keeps the promise that the .ico is never longer than the launcher bytes it came
  // from.
  if (length > launcher.size()) {
    *error = "the icon of " + Quoted(fileName) + " would make an .ico of " + std::to_string(length) +
             " bytes, longer than the " + std::to_string(launcher.size()) + " bytes of the launcher image";
    return false;
  }
  *ico = launcher_resources::GroupAsIcoFile(launcher.data(), icon.entries);
  return true;
}

}  // namespace packaging
