// Reads a file as a packaged executable: which launcher variant it starts
// with, the package header at that variant's offset, where the segments lie
// and which rules of a valid package it breaks.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "byte_source.h"
#include "icon_launcher.h"
#include "package_extension.h"
#include "package_layout.h"
#include "projector_file.h"
#include "signature.h"
#include "song_format.h"
#include "version_launcher.h"

namespace packaging {

using core::PackageOffset;
using core::Variant;
using core::VariantLongName;
using core::VariantName;

bool ParseVariant(const std::string& text, Variant* variant);
// The variant whose launcher image has this length, if any.
bool VariantForLength(uint64_t length, Variant* variant);

// A launcher image packtool can recognise a packaged file by. A file that
// starts with it but wears another picture in its icon images (given with
// --icon), or carries version information, still starts with it.
struct LauncherImage {
  Variant variant;
  const uint8_t* bytes;  // exactly PackageOffset(variant) of them; null for an earlier build's
  std::string origin;    // "built-in image of 1.2.0", "image of 1.1.0", or the file it came from
  bool ours;             // built by this project
  launcher_resources::LauncherIcon icon;  // no slots: every byte must match
  std::string digest;    // when `bytes` is null: LauncherDigest of the image
};

// An earlier build of our launcher, known by its digest alone: its bytes are
// not built into this packtool.
struct EarlierLauncher {
  const char* build;  // its version, or how the build is known
  Variant variant;
  const char* digest;
};
extern const EarlierLauncher kEarlierLaunchers[];
extern const size_t kEarlierLauncherCount;

// SHA-256, in hexadecimal, of the PackageOffset(variant) bytes at the start
// of `image` with what changes between builds of the same launcher sources
// and between packaged files zeroed: the link time, the two fields signing
// changes and the pictures of its own icon images. Empty when `image` is
// shorter or holds no readable PE headers.
std::string LauncherDigest(const uint8_t* image, size_t size, Variant variant);

// The icon group in the launcher image a packaged file starts with.
enum class IconPicture { kBuiltIn, kOther, kUnknown };

struct IconReport {
  bool read = false;
  std::string problem;  // why the group could not be read
  std::vector<launcher_resources::IconSlot> slots;
  IconPicture picture = IconPicture::kUnknown;  // compared with the recognised launcher's
};

// Raised next to the core's breaches: the bytes before the package offset
// are no launcher image packtool knows for that variant.
constexpr uint32_t kBreachUnknownLauncher = 1u << 31;
// The launcher's security directory points at a certificate table that
// starts inside the package: no signing tool puts it there.
constexpr uint32_t kBreachSignatureInPackage = 1u << 30;

// All breach bits in the order of the rules they break; bits the core may
// add later are still reported, after these.
std::vector<uint32_t> BreachBits(uint32_t breaches);
const char* BreachId(uint32_t breach);    // "projector_cut", for machines
const char* BreachText(uint32_t breach);  // for people

// What a package's music is: the song told by its content, and the player
// image compared with the player variants this program carries. Read only
// in a music mode whose song and player lie whole in the file.
struct MusicReport {
  bool read = false;
  bool songKnown = false;
  core::SongFormat songFormat = core::SongFormat::kMidi;
  bool playerBuiltIn = false;
  core::SongFormat playerFormat = core::SongFormat::kMidi;  // the variant it is, when built in

  bool PlayerPlaysSong() const { return songKnown && playerBuiltIn && playerFormat == songFormat; }
};

// The extension record after the last segment, as the launcher reads it.
struct ExtensionFile {
  std::string name;  // relative, parts joined by "/"
  uint32_t length;
  uint64_t offset;
};
struct ExtensionReport {
  core::ExtensionVerdict verdict = core::kExtensionAbsent;
  uint64_t offset = 0;  // where the launcher looks: right after the last segment
  uint32_t length = 0;  // of a sound record
  uint32_t runLimit = core::kRunLimitDefault;
  std::vector<ExtensionFile> files;
  // Of a record with a name the launcher refuses: which, and why.
  std::string faultName;
  core::BundleNameFault nameFault = core::kNameOk;

  bool Sound() const { return verdict == core::kExtensionValid; }
};

// The file read as a package at one variant's offset.
struct PackageReading {
  Variant variant;
  uint32_t packageOffset;
  bool launcherKnown;
  size_t headerAvailable;  // header bytes present in the file, up to 288
  core::PackageHeader header;
  int segmentCount;
  core::Segment segments[3];
  uint32_t breaches;
  CertificateTable signature;
  MusicReport music;
  ExtensionReport extension;
  bool projectorRead = false;  // the projector segment holds bytes in the file
  ProjectorCheck projector;

  bool Valid() const { return breaches == 0; }
  // The breaches that count for taking the package out of its file, as an
  // extract or a rebase does: an unknown launcher image carries it as well.
  uint32_t PackageBreaches() const { return breaches & ~kBreachUnknownLauncher; }
  // The first byte after the last segment the music mode calls for.
  uint64_t End() const;
  // The first byte after the package and a sound extension record after it:
  // where a signature's padding may begin.
  uint64_t ContentEnd() const;
  // Bytes after the segments that are neither the certificate table nor its padding.
  uint64_t UnknownTrailingBytes(uint64_t fileSize) const;
};

struct PackageReport {
  uint64_t fileSize = 0;
  bool launcherRecognised = false;
  Variant recognisedVariant = Variant::kSix;
  std::string launcherOrigin;
  bool launcherOurs = false;
  uint32_t launcherLinkTime = 0;  // of the file's launcher headers; 0 when they are no PE headers
  std::string launcherDigest;     // LauncherDigest of the recognised launcher
  // One reading when the launcher was recognised or the variant given,
  // otherwise one for each variant's offset.
  std::vector<PackageReading> readings;
  IconReport icon;
  launcher_resources::LauncherVersion version;  // of the launcher image the file starts with

  bool Valid() const { return readings.size() == 1 && readings[0].Valid(); }
};

// A file's launcher image matches a known one when they differ at most in
// the two header fields that signing changes, the pictures of its icon and
// its version information.
// `forcedVariant` may be null. Fails only when the file cannot be read.
bool ReadPackage(ByteSource* file, const std::vector<LauncherImage>& launchers,
                 const Variant* forcedVariant, PackageReport* report, std::string* error);

}  // namespace packaging
