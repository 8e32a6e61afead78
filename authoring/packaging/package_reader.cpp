/*
 * Recognises the launcher a file starts with and reads the package that follows it. ReadPackage
 * reads the first bytes once. AsBuiltLaunchers builds, on demand, each variant's launcher image
 * with its version information removed. StartsWith compares that image with every known launcher.
 * The variants that matched decide which offsets ReadAt reads. For each offset, ReadAt decodes the
 * header, plans the segments, collects the core's breaches, then reads the extension record and
 * the certificate table after them. kBreachRules maps each breach bit to its id and text, and its
 * order is the order BreachBits reports in.
 */
#include "package_reader.h"

#include <string.h>

#include <algorithm>

#include "hex_text.h"
#include "sha256.h"

namespace packaging {
namespace {

// One breach bit with its two names. BreachBits, BreachId and BreachText all go through
// kBreachRules.
struct BreachRule {
  uint32_t bit;
  const char* id;    // for machines
  const char* text;  // for people
};

// In the order of the rules of a valid package.
const BreachRule kBreachRules[] = {
    {kBreachUnknownLauncher, "unknown_launcher",
     "the bytes before the package offset are no known launcher image of this variant"},
    {core::kBreachNoHeader, "no_header", "the 288-byte package header is not complete"},
    {core::kBreachZeroProjector, "zero_projector", "the projector length is 0"},
    {core::kBreachProjectorCut, "projector_cut", "the projector image runs past the end of the file"},
    {core::kBreachProjectorTooLong, "projector_too_long",
     "the projector length is 2 GiB or more, which the launcher never reads"},
    {core::kBreachZeroSong, "zero_song", "the song length is 0 in a music mode"},
    {core::kBreachSongCut, "song_cut", "the song image runs past the end of the file"},
    {core::kBreachSongTooLong, "song_too_long", "the song length is 2 GiB or more, which the launcher never reads"},
    {core::kBreachPlayerCut, "player_cut", "the player image runs past the end of the file"},
    {core::kBreachTitleWithoutNul, "title_without_nul", "the window title field holds no NUL"},
    {kBreachSignatureInPackage, "signature_in_package",
     "the certificate table of the signature starts inside the package"},
};

// An exact match on the whole value, so a value with two bits set finds no rule and gets the
// fallback id and text.
const BreachRule* FindBreachRule(uint32_t breach) {
  for (const BreachRule& rule : kBreachRules) {
    if (rule.bit == breach) return &rule;
  }
  return nullptr;
}

// The bytes a launcher image of `length` would take at the start of the
// file, fewer when the file is shorter.
bool ReadPrefix(ByteSource* file, uint64_t length, std::vector<uint8_t>* bytes, std::string* error) {
  // Clamped to the file size: a file shorter than the longest launcher gives a shorter prefix, and
  // StartsWith then refuses every variant longer than it.
  bytes->resize(static_cast<size_t>(file->Size() < length ? file->Size() : length));
  if (file->ReadAt(0, bytes->data(), bytes->size())) return true;
  *error = "cannot read the launcher image at the start of the file";
  return false;
}

// Signing changes two fields of the launcher's headers; the image's own
// values are put back so that a signed file still starts with a known launcher.
void TakeSigningFieldsFrom(const uint8_t* image, size_t length, std::vector<uint8_t>* prefix) {
  PeHeaderFields fields;
  // Only the first kPeHeaderBytes are searched for the headers. When the image has none, the
  // prefix is left as it is, and the two fields must then match byte for byte.
  if (!FindPeHeaderFields(image, length < kPeHeaderBytes ? length : kPeHeaderBytes, length, &fields)) return;
  // Copies the known image's checksum and security entry over the file's, so any values signing
  // wrote there compare equal.
  memcpy(prefix->data() + fields.checksumOffset, image + fields.checksumOffset, kChecksumSize);
  memcpy(prefix->data() + fields.securityEntryOffset, image + fields.securityEntryOffset, kSecurityEntrySize);
}

// The first bytes of the file as a launcher image of each variant was
// before packtool gave it version information; as they are when it has
// none. Each is made once: taking version information out rewrites the
// resource section, and every launcher checked against the file needs it.
class AsBuiltLaunchers {
 public:
  // Keeps a reference to `prefix`, which must outlive this object; in ReadPackage it is a local
  // declared before it.
  explicit AsBuiltLaunchers(const std::vector<uint8_t>& prefix) : prefix_(prefix) {}

  const std::vector<uint8_t>& Of(Variant variant) {
    // The variant's integer value indexes the two-slot arrays `images_` and `made_`.
    int i = static_cast<int>(variant);
    if (!made_[i]) {
      // At most the variant's package offset, fewer when the prefix is shorter.
      images_[i].assign(prefix_.begin(), prefix_.begin() + std::min<size_t>(PackageOffset(variant), prefix_.size()));
      launcher_resources::WithoutVersion(images_[i].data(), images_[i].size(), &images_[i]);
      made_[i] = true;
    }
    return images_[i];
  }

 private:
  const std::vector<uint8_t>& prefix_;
  std::vector<uint8_t> images_[2];
  bool made_[2] = {false, false};
};

// True when the file's prefix is `launcher` once version information, icon pictures and the
// signing fields are set aside.
bool StartsWith(const std::vector<uint8_t>& prefix, AsBuiltLaunchers* asBuilt, const LauncherImage& launcher) {
  size_t length = PackageOffset(launcher.variant);
  // A file too short for this variant's launcher matches nothing, and no as-built image is made
  // for it.
  if (prefix.size() < length) return false;
  const std::vector<uint8_t>& image = asBuilt->Of(launcher.variant);
  // An earlier build has no bytes, only a digest; an empty digest never matches.
  if (launcher.bytes == nullptr) {
    return !launcher.digest.empty() && LauncherDigest(image.data(), image.size(), launcher.variant) == launcher.digest;
  }
  // A copy, so the signing fields can be overwritten without changing the cached as-built image
  // the other launchers share.
  std::vector<uint8_t> comparable = image;
  TakeSigningFieldsFrom(launcher.bytes, length, &comparable);
  // The icon slots of `launcher.icon` are left out of the comparison; with no slots, every byte
  // must match.
  return launcher_resources::SameApartFromPicture(comparable.data(), launcher.bytes, length, launcher.icon);
}

// The icon group is read from the whole prefix whether or not a launcher was recognised. The
// picture is judged only against a recognised launcher that has bytes and icon slots; otherwise it
// stays kUnknown.
IconReport ReadIcon(const std::vector<uint8_t>& prefix, const LauncherImage* recognised, AsBuiltLaunchers* asBuilt) {
  IconReport report;
  launcher_resources::LauncherIcon icon;
  report.read = launcher_resources::ReadLauncherIcon(prefix.data(), prefix.size(), "", &icon, &report.problem);
  if (!report.read) {
    // The one-line error names a launcher file; here the report says whose.
    size_t colon = report.problem.find(": ");
    // Drops everything up to and including the first ": ", so "a: b" becomes "b".
    if (colon != std::string::npos) report.problem.erase(0, colon + 2);
    return report;
  }
  report.slots = icon.slots;
  // An earlier build is known by its digest alone: no picture to compare with.
  if (recognised != nullptr && recognised->bytes != nullptr && !recognised->icon.slots.empty()) {
    // Version information moves the icon's images; as built they lie where
    // the recognised launcher has them.
    const std::vector<uint8_t>& image = asBuilt->Of(recognised->variant);
    bool same = launcher_resources::SamePicture(image.data(), recognised->bytes, recognised->icon);
    report.picture = same ? IconPicture::kBuiltIn : IconPicture::kOther;
  }
  return report;
}

// Reads at most kPeHeaderBytes from the start; 0 when the read fails or no PE headers are found.
uint32_t LinkTime(ByteSource* file) {
  uint8_t headers[kPeHeaderBytes];
  size_t count = file->Size() < sizeof headers ? static_cast<size_t>(file->Size()) : sizeof headers;
  PeHeaderFields fields;
  if (!file->ReadAt(0, headers, count) || !FindPeHeaderFields(headers, count, file->Size(), &fields)) return 0;
  return fields.linkTime;
}

// Callback for core::ReadExtension. It returns the byte count read, and 0 at or past the end or on
// a failed read. The count is clamped to what is left: with a size of 100, offset 90 and count 64,
// it reads and returns 10.
uint32_t ReadFromSource(void* context, uint64_t offset, void* out, uint32_t count) {
  ByteSource* file = static_cast<ByteSource*>(context);
  if (offset >= file->Size()) return 0;
  uint32_t available = static_cast<uint32_t>(std::min<uint64_t>(count, file->Size() - offset));
  return file->ReadAt(offset, out, available) ? available : 0;
}

// Read only when the segments lie whole in the file: only then does the
// launcher get as far as the record.
void ReadExtensionRecord(ByteSource* file, uint64_t end, ExtensionReport* report) {
  *report = ExtensionReport();
  // The offset is kept even when nothing is read, so the report still says where the launcher
  // looks.
  report->offset = end;
  uint64_t fileSize = file->Size();
  // Segments that run past the file leave the verdict at its default, kExtensionAbsent.
  if (end > fileSize) return;
  // Buffers for the core reader: a directory of the core's largest size and 64 KiB of scratch.
  std::vector<uint8_t> directory(core::kMaxBundleDirectorySize);
  std::vector<uint8_t> scratch(64 * 1024);
  core::ExtensionRecord record;
  report->verdict = core::ReadExtension(ReadFromSource, file, end, fileSize, directory.data(),
                                        static_cast<uint32_t>(directory.size()), scratch.data(),
                                        static_cast<uint32_t>(scratch.size()), &record);
  // Walks the bundle directory up to faultIndex. Each step overwrites faultName, so it ends as the
  // entry at faultIndex, or the last one reached if the directory ends first.
  if (report->verdict == core::kExtensionBadName) {
    core::BundleCursor cursor = core::FirstBundleFile(record);
    core::BundleFile bundled;
    for (uint32_t i = 0; i <= record.faultIndex && core::NextBundleFile(record, &cursor, &bundled); ++i) {
      report->faultName.assign(bundled.name, bundled.nameLength);
    }
    report->nameFault = record.nameFault;
  }
  // Only a valid record gives a length, a run limit and a file list.
  if (!report->Sound()) return;
  report->length = record.length;
  report->runLimit = record.runLimit;
  core::BundleCursor cursor = core::FirstBundleFile(record);
  core::BundleFile bundled;
  while (core::NextBundleFile(record, &cursor, &bundled)) {
    report->files.push_back({std::string(bundled.name, bundled.nameLength), bundled.length, bundled.offset});
  }
}

// Fills `reading` for one variant's offset. It fails only when the header or the certificate table
// cannot be read.
bool ReadAt(ByteSource* file, Variant variant, bool launcherKnown, PackageReading* reading,
            std::string* error) {
  reading->variant = variant;
  reading->packageOffset = PackageOffset(variant);
  reading->launcherKnown = launcherKnown;
  uint8_t headerBytes[core::kPackageHeaderSize] = {};
  uint64_t size = file->Size();
  // Bytes after the offset, 0 when the file ends before it. A file with 100 bytes past the offset
  // gives headerAvailable 100, and the rest of headerBytes stays zero from its initialiser.
  uint64_t left = size > reading->packageOffset ? size - reading->packageOffset : 0;
  reading->headerAvailable = left < sizeof headerBytes ? static_cast<size_t>(left) : sizeof headerBytes;
  if (reading->headerAvailable > 0 && !file->ReadAt(reading->packageOffset, headerBytes, reading->headerAvailable)) {
    *error = "cannot read the package header";
    return false;
  }
  core::DecodePackageHeader(headerBytes, reading->headerAvailable, &reading->header);
  reading->segmentCount = core::PlanSegments(reading->header, reading->packageOffset, reading->segments);
  reading->breaches = core::CheckPackage(size, reading->packageOffset, headerBytes, reading->headerAvailable);
  if (!launcherKnown) reading->breaches |= kBreachUnknownLauncher;
  // The order matters: ContentEnd depends on whether the extension record just read is sound, and
  // the certificate table is looked for after it.
  ReadExtensionRecord(file, reading->End(), &reading->extension);
  if (!ReadCertificateTable(file, reading->ContentEnd(), &reading->signature, error)) return false;
  if (reading->signature.present && reading->signature.overlapsPackage) reading->breaches |= kBreachSignatureInPackage;
  return true;
}

}  // namespace

// Zeroes the link time, the checksum, the security entry and the bytes of each icon image, then
// returns the hex SHA-256 of the first PackageOffset(variant) bytes.
std::string LauncherDigest(const uint8_t* image, size_t size, Variant variant) {
  size_t length = PackageOffset(variant);
  PeHeaderFields fields;
  if (size < length || !FindPeHeaderFields(image, std::min(length, kPeHeaderBytes), size, &fields)) return "";
  std::vector<uint8_t> normal(image, image + length);
  memset(normal.data() + fields.linkTimeOffset, 0, sizeof fields.linkTime);
  memset(normal.data() + fields.checksumOffset, 0, kChecksumSize);
  memset(normal.data() + fields.securityEntryOffset, 0, kSecurityEntrySize);
  launcher_resources::LauncherIcon icon;
  std::string noIcon;
  if (launcher_resources::ReadLauncherIcon(normal.data(), length, "", &icon, &noIcon)) {
    for (const launcher_resources::IconSlot& slot : icon.slots) {
      // Skips slots that reach past `length`. The check is written as a subtraction so that
      // fileOffset + size cannot overflow.
      if (slot.fileOffset <= length && slot.size <= length - slot.fileOffset) {
        memset(normal.data() + slot.fileOffset, 0, slot.size);
      }
    }
  }
  core::Sha256 sha;
  sha.Add(normal.data(), normal.size());
  uint8_t digest[core::kSha256Size];
  sha.Finish(digest);
  return core::HexText(digest, sizeof digest);
}

// Only the exact lower-case words are accepted; on failure `*variant` is left untouched.
bool ParseVariant(const std::string& text, Variant* variant) {
  if (text == "six") *variant = Variant::kSix;
  else if (text == "nine") *variant = Variant::kNine;
  else return false;
  return true;
}

bool VariantForLength(uint64_t length, Variant* variant) {
  for (Variant candidate : core::kVariants) {
    if (length == PackageOffset(candidate)) {
      *variant = candidate;
      return true;
    }
  }
  return false;
}

// Known bits come first in table order, each cleared once taken; bits no rule names follow from
// the lowest up. kBreachUnknownLauncher together with kBreachSignatureInPackage gives
// unknown_launcher, then signature_in_package.
std::vector<uint32_t> BreachBits(uint32_t breaches) {
  std::vector<uint32_t> bits;
  for (const BreachRule& rule : kBreachRules) {
    if (breaches & rule.bit) bits.push_back(rule.bit);
    breaches &= ~rule.bit;
  }
  for (int i = 0; i < 32; ++i) {
    if (breaches & (1u << i)) bits.push_back(1u << i);
  }
  return bits;
}

// "other" for a bit no rule names, or for more than one bit at once.
const char* BreachId(uint32_t breach) {
  const BreachRule* rule = FindBreachRule(breach);
  return rule != nullptr ? rule->id : "other";
}

const char* BreachText(uint32_t breach) {
  const BreachRule* rule = FindBreachRule(breach);
  return rule != nullptr ? rule->text : "unknown breach";
}

// Reads segments[segmentCount - 1], so it relies on PlanSegments having planned at least one
// segment.
uint64_t PackageReading::End() const {
  const core::Segment& last = segments[segmentCount - 1];
  return last.offset + last.length;
}

// A record's length counts only when the record is valid.
uint64_t PackageReading::ContentEnd() const { return End() + (extension.Sound() ? extension.length : 0); }

// With no signature, or one overlapping the package, everything after ContentEnd counts:
// ContentEnd 1000 in a 1500-byte file gives 500. Otherwise it is the gap up to the signature's
// content end plus the bytes after its table.
uint64_t PackageReading::UnknownTrailingBytes(uint64_t fileSize) const {
  uint64_t end = ContentEnd();
  if (!signature.present || signature.overlapsPackage) return fileSize > end ? fileSize - end : 0;
  return (signature.contentEnd > end ? signature.contentEnd - end : 0) + signature.bytesAfterTable;
}

bool ReadPackage(ByteSource* file, const std::vector<LauncherImage>& launchers,
                 const Variant* forcedVariant, PackageReport* report, std::string* error) {
  *report = PackageReport();
  report->fileSize = file->Size();
  // Per variant: whether any launcher of that variant matched, not only the recognised one.
  bool known[2] = {false, false};
  std::vector<uint8_t> prefix;
  // A prefix long enough for either variant's launcher.
  uint32_t longest = std::max(PackageOffset(Variant::kSix), PackageOffset(Variant::kNine));
  if (!ReadPrefix(file, longest, &prefix, error)) return false;
  const LauncherImage* recognised = nullptr;
  AsBuiltLaunchers asBuilt(prefix);
  for (const LauncherImage& launcher : launchers) {
    bool matches = StartsWith(prefix, &asBuilt, launcher);
    // The first match in list order is the recognised launcher; later matches still mark their
    // variant as known.
    if (matches && !report->launcherRecognised) {
      report->launcherRecognised = true;
      report->recognisedVariant = launcher.variant;
      report->launcherOrigin = launcher.origin;
      recognised = &launcher;
      report->launcherOurs = launcher.ours;
    }
    known[static_cast<int>(launcher.variant)] |= matches;
  }
  report->icon = ReadIcon(prefix, recognised, &asBuilt);
  if (recognised != nullptr) {
    const std::vector<uint8_t>& image = asBuilt.Of(recognised->variant);
    report->launcherDigest = LauncherDigest(image.data(), image.size(), recognised->variant);
  }
  // The version is read from the recognised launcher's length, or from the whole prefix when none
  // was recognised.
  size_t launcherLength = recognised != nullptr ? PackageOffset(recognised->variant) : prefix.size();
  report->version = launcher_resources::ReadLauncherVersion(prefix.data(), std::min(launcherLength, prefix.size()));

  report->launcherLinkTime = LinkTime(file);

  // With exactly one variant known, it is the recognised variant, since the first match was of
  // that variant. With both or neither known, both offsets are read, which gives two readings, so
  // PackageReport::Valid is false.
  std::vector<Variant> variants;
  if (forcedVariant != nullptr) variants = {*forcedVariant};
  else if (known[0] != known[1]) variants = {report->recognisedVariant};
  else variants = {Variant::kSix, Variant::kNine};

  for (Variant variant : variants) {
    PackageReading reading;
    // A read failure at either offset drops the whole report.
    if (!ReadAt(file, variant, known[static_cast<int>(variant)], &reading, error)) return false;
    report->readings.push_back(reading);
  }
  return true;
}

}  // namespace packaging
