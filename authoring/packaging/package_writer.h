// Writes packaged executables, and the files a launcher unpacks from one.
// Either the whole output appears or none of it does.
#pragma once
#include <stdint.h>

#include <string>

#include "byte_source.h"
#include "file_io.h"
#include "output_set.h"
#include "package_layout.h"
#include "package_reader.h"
#include "pe_image.h"

namespace packaging {


struct ExtensionInputs;  // bundle_folder.h

// Hears how far a package write has come, on the thread that writes it, so a
// window can show progress while a package of hundreds of MiB is written.
class WriteProgress {
 public:
  virtual ~WriteProgress() = default;
  virtual void Written(uint64_t done, uint64_t total) = 0;
};

struct PackageInputs {
  Variant variant;
  const uint8_t* launcher;     // PackageOffset(variant) bytes
  ByteSource* projector;
  std::string projectorName;
  ByteSource* song;            // null: no music
  std::string songName;
  const uint8_t* player;       // kPlayerImageSize bytes; used with a song only
  core::PackageHeader header;  // every field but the two lengths, which come from the sources
  WriteProgress* progress = nullptr;
  // The launcher's checksum made that of the whole file, as tools that check
  // it compute it. Only for a launcher whose headers were rewritten anyway
  // (version information): every other output stays byte for byte as before.
  bool wholeFileChecksum = false;
  // The supervision limit and bundle written after the last segment; null:
  // no record, and the file is byte for byte as without the options.
  const ExtensionInputs* extension = nullptr;
};

bool WritePackage(const PackageInputs& inputs, const std::string& outputPath, std::string* error);

// What extracting a packaged file writes: into `folder`, as the launcher
// would, "projector.exe" and, in the music modes, "Midi.mid", "Midi.exe" and
// "ml.dat" (the reading must be valid apart from an unknown launcher
// image), and the files of a sound extension record in their subfolders;
// and the launcher's icon as an .ico file.
struct Extraction {
  const PackageReading* reading = nullptr;  // null: no files
  std::string folder;                       // created when missing
  std::vector<uint8_t> ico;
  std::string icoPath;  // empty: no .ico
  // For a reader who takes the files apart rather than runs them: the song
  // under a name of its own (empty: the launcher's), and the record's files
  // in a folder of their own (empty: beside the segments, as the launcher
  // writes them), created when missing.
  std::string songFileName;
  std::string bundleFolder;
};

// One file an extraction writes, in the order it writes them: the
// segments, the loop flag when there is music, the .ico when asked for.
struct ExtractedFile {
  enum Content { kSegment, kLoopFlag, kBundled, kIcon };
  Content content;
  std::string path;
  const core::Segment* segment;  // kSegment: the segment it holds; else null
  uint64_t length;               // bytes
  const ExtensionFile* bundled = nullptr;  // kBundled: the file of the extension record
};
std::vector<ExtractedFile> ExtractedFiles(const Extraction& extraction);

// Writes every file of `extraction` or none, and none over one of `inputs`;
// a folder made for them goes again when they fail.
bool ExtractPackage(ByteSource* file, const std::string& fileName, const Extraction& extraction,
                    const std::vector<NamedInput>& inputs, std::string* error);

// Counts the bytes of a write for its WriteProgress, if there is one, and
// sums them for the file's checksum, if asked to.
struct ProgressTally {
  WriteProgress* listener;
  uint64_t done;
  uint64_t total;
  launcher_resources::RunningChecksum* checksum = nullptr;
  void Add(const void* bytes, uint64_t count);
};

// Writes and tallies; `tally` may be null.
bool WriteCounted(OutputFile* out, const void* data, size_t count, ProgressTally* tally, std::string* error);

// `sourceName` names the source in the message when it ends early.
bool CopyRange(ByteSource* source, const std::string& sourceName, uint64_t offset, uint64_t length,
               OutputFile* out, std::string* error, ProgressTally* tally = nullptr);

// Writes `launcher` (a whole launcher image), summing it for the file's
// checksum with its own CheckSum field as zero when `tally` sums.
bool WriteLauncher(OutputFile* out, const uint8_t* launcher, size_t size, ProgressTally* tally, std::string* error);

// Puts the checksum `tally` summed into the launcher's CheckSum field.
bool FinishChecksum(OutputFile* out, const uint8_t* launcher, size_t size, const ProgressTally& tally,
                    std::string* error);

}  // namespace packaging
