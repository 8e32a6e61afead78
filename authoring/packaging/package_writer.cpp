/*
 * Writes packages and takes them apart. WritePackage first checks the planned header against the
 * same core rules used for reading. It then streams the launcher, header, projector, song and
 * player in music modes, and an optional extension record into one OutputFile. It counts progress
 * through a ProgressTally and can keep a running checksum that is patched into the launcher's PE
 * checksum field before the commit. ExtractPackage goes the other way: ExtractedFiles lists what a
 * reading holds, the needed folders are made and recorded, and every file is written through one
 * OutputSet. Folders made for a failed extraction are removed again, children first.
 */
#include "package_writer.h"

#include <string.h>

#include <memory>
#include <vector>

#include "bundle_folder.h"
#include "little_endian.h"
#include "paths.h"
#include "stop_cleanup.h"

namespace packaging {
namespace {

// Copies run through a buffer of at most 1 MiB.
constexpr size_t kCopyChunk = 1 << 20;

// Checks the layout about to be written against the same rules `show`
// applies, so packtool can never produce a package it would call broken.
bool CheckPlannedPackage(const core::PackageHeader& header, uint32_t packageOffset, std::string* error) {
  uint8_t headerBytes[core::kPackageHeaderSize];
  core::EncodePackageHeader(header, headerBytes);
  // The size the file would have without an extension record: launcher, header and projector, plus
  // song and player in a music mode.
  uint64_t size = packageOffset + uint64_t{core::kPackageHeaderSize} + header.projectorLength;
  if (core::HasMusic(header)) size += uint64_t{header.songLength} + core::kPlayerImageSize;
  uint32_t breaches = core::CheckPackage(size, packageOffset, headerBytes, sizeof headerBytes);
  if (breaches == 0) return true;
  *error = std::string("the package would not be valid: ") + BreachText(BreachBits(breaches)[0]);
  return false;
}

// Every file is written in full before the first one takes its name, so a
// failure leaves the folders as they were.
bool WriteExtraction(ByteSource* file, const std::string& fileName, const Extraction& extraction,
                     OutputSet* outputs, std::string* error) {
  // Add refuses a path that is an input or was added before, which stops the whole extraction
  // before anything is committed.
  for (const ExtractedFile& extracted : ExtractedFiles(extraction)) {
    OutputFile* out = outputs->Add(extracted.path, false, error);
    if (out == nullptr) return false;
    bool written = false;
    switch (extracted.content) {
      case ExtractedFile::kSegment:
        written = CopyRange(file, fileName, extracted.segment->offset, extracted.segment->length, out, error);
        break;
      case ExtractedFile::kLoopFlag: {
        char flag = core::LoopFlagCharacter(extraction.reading->header.musicMode);
        written = out->Write(&flag, 1, error);
        break;
      }
      case ExtractedFile::kBundled:
        written = CopyRange(file, fileName, extracted.bundled->offset, extracted.bundled->length, out, error);
        break;
      case ExtractedFile::kIcon:
        written = out->Write(extraction.ico.data(), extraction.ico.size(), error);
        break;
    }
    if (!written) return false;
  }
  return outputs->Commit(error);
}

// Bundled files go to bundleFolder when one is given, otherwise beside the segments.
std::string BundleRoot(const Extraction& extraction) {
  return extraction.bundleFolder.empty() ? extraction.folder : extraction.bundleFolder;
}

bool RefuseLink(const std::string& folder, std::string* error) {
  if (!IsLink(folder)) return true;
  *error = "cannot create the folder " + Quoted(folder) +
           ": a link of that name exists, and nothing is written through a link inside the output folder";
  return false;
}

// `created` gets the folder if it is made now, so that a failure or a stop
// can take it back.
bool MakeOutputFolder(const std::string& folder, std::vector<std::string>* created, std::string* error) {
  StopsHeld hold;
  bool made = false;
  if (!MakeFolder(folder, &made, error)) return false;
  // A folder that was already there is not recorded, so a failure never removes it.
  if (!made) return true;
  created->push_back(folder);
  RemoveWhenStopped(folder);
  return true;
}

// The subfolders the bundle's files go into, each once, parents first.
// The folder named with -d may be a link (the user chose it), but a link in
// its place of a subfolder would have the files written wherever it points:
// it is refused, as a linked file in an output's place is replaced.
bool MakeBundleFolders(const Extraction& extraction, std::vector<std::string>* created, std::string* error) {
  const PackageReading* reading = extraction.reading;
  if (reading == nullptr || !reading->extension.Sound() || reading->extension.files.empty()) return true;
  const std::string root = BundleRoot(extraction);
  // The bundle root is checked for a link only when it was named separately; the main folder may
  // be a link.
  if (!extraction.bundleFolder.empty() && !RefuseLink(root, error)) return false;
  if (!MakeOutputFolder(root, created, error)) return false;
  for (const ExtensionFile& bundled : reading->extension.files) {
    // Each prefix up to a slash becomes a folder: "a/b/c.txt" makes root/a, then root/a/b. A
    // folder that already exists reports made as false, so it is recorded only once.
    for (size_t slash = bundled.name.find('/'); slash != std::string::npos; slash = bundled.name.find('/', slash + 1)) {
      std::string folder = JoinPath(root, bundled.name.substr(0, slash));
      if (!RefuseLink(folder, error)) return false;
      if (!MakeOutputFolder(folder, created, error)) return false;
    }
  }
  return true;
}

}  // namespace

// Order: the segments, the loop flag in a music mode, the files of a sound extension record, then
// the icon. A null reading gives only the icon.
std::vector<ExtractedFile> ExtractedFiles(const Extraction& extraction) {
  std::vector<ExtractedFile> files;
  const PackageReading* reading = extraction.reading;
  for (int i = 0; reading != nullptr && i < reading->segmentCount; ++i) {
    const core::Segment& segment = reading->segments[i];
    // Only the song segment takes the user's file name; the others keep the segment's own name.
    bool renamed = segment.id == core::kSongSegment && !extraction.songFileName.empty();
    std::string name = renamed ? extraction.songFileName : std::string(segment.fileName);
    files.push_back({ExtractedFile::kSegment, JoinPath(extraction.folder, name), &segment, segment.length});
  }
  if (reading != nullptr && core::HasMusic(reading->header)) {
    files.push_back({ExtractedFile::kLoopFlag, JoinPath(extraction.folder, core::kLoopFlagFileName), nullptr, 1});
  }
  for (size_t i = 0; reading != nullptr && reading->extension.Sound() && i < reading->extension.files.size(); ++i) {
    const ExtensionFile& bundled = reading->extension.files[i];
    files.push_back({ExtractedFile::kBundled, JoinPath(BundleRoot(extraction), bundled.name), nullptr, bundled.length,
                     &bundled});
  }
  if (!extraction.icoPath.empty()) {
    files.push_back({ExtractedFile::kIcon, extraction.icoPath, nullptr, extraction.ico.size()});
  }
  return files;
}

// The checksum sees the same bytes as the file. The listener gets the running total after every
// write.
void ProgressTally::Add(const void* bytes, uint64_t count) {
  if (checksum != nullptr) checksum->Add(static_cast<const uint8_t*>(bytes), static_cast<size_t>(count));
  done += count;
  if (listener != nullptr) listener->Written(done, total);
}

// The tally counts only bytes that were written.
bool WriteCounted(OutputFile* out, const void* data, size_t count, ProgressTally* tally, std::string* error) {
  if (!out->Write(data, count, error)) return false;
  if (tally != nullptr) tally->Add(data, count);
  return true;
}

// When a checksum is kept, the launcher's checksum field is written and summed as zero, and
// FinishChecksum later puts the real value there. Otherwise the launcher is written unchanged.
bool WriteLauncher(OutputFile* out, const uint8_t* launcher, size_t size, ProgressTally* tally, std::string* error) {
  launcher_resources::PeImage pe;
  std::string problem;
  if (tally == nullptr || tally->checksum == nullptr ||
      !launcher_resources::ReadPeImage(launcher, size, &pe, &problem) || pe.ChecksumOffset() + 4 > size) {
    return WriteCounted(out, launcher, size, tally, error);
  }
  std::vector<uint8_t> unsummed(launcher, launcher + size);
  memset(unsummed.data() + pe.ChecksumOffset(), 0, 4);
  return WriteCounted(out, unsummed.data(), size, tally, error);
}

// Uses the same conditions as WriteLauncher, so it patches only a field that WriteLauncher zeroed.
bool FinishChecksum(OutputFile* out, const uint8_t* launcher, size_t size, const ProgressTally& tally,
                    std::string* error) {
  launcher_resources::PeImage pe;
  std::string problem;
  if (tally.checksum == nullptr || !launcher_resources::ReadPeImage(launcher, size, &pe, &problem) ||
      pe.ChecksumOffset() + 4 > size) {
    return true;
  }
  uint8_t value[4];
  core::WriteLe32(value, tally.checksum->Value());
  return out->Overwrite(pe.ChecksumOffset(), value, sizeof value, error);
}

bool CopyRange(ByteSource* source, const std::string& sourceName, uint64_t offset, uint64_t length,
               OutputFile* out, std::string* error, ProgressTally* tally) {
  // The buffer is no larger than `length`; a zero length writes nothing and returns true.
  std::vector<uint8_t> buffer(length < kCopyChunk ? static_cast<size_t>(length) : kCopyChunk);
  while (length > 0) {
    size_t count = length < buffer.size() ? static_cast<size_t>(length) : buffer.size();
    // A source shorter than offset + length fails here, with an error naming it.
    if (!source->ReadAt(offset, buffer.data(), count)) {
      *error = "cannot read '" + sourceName + "': it ended early or changed while it was copied";
      return false;
    }
    if (!WriteCounted(out, buffer.data(), count, tally, error)) return false;
    offset += count;
    length -= count;
  }
  return true;
}

bool WritePackage(const PackageInputs& inputs, const std::string& outputPath, std::string* error) {
  core::PackageHeader header = inputs.header;
  header.projectorLength = static_cast<uint32_t>(inputs.projector->Size());
  header.songLength = inputs.song != nullptr ? static_cast<uint32_t>(inputs.song->Size()) : 0;
  uint32_t packageOffset = PackageOffset(inputs.variant);
  if (!CheckPlannedPackage(header, packageOffset, error)) return false;

  uint8_t headerBytes[core::kPackageHeaderSize];
  core::EncodePackageHeader(header, headerBytes);
  // The same bytes as are written below, so the progress reaches `total` exactly.
  uint64_t total = packageOffset + uint64_t{sizeof headerBytes} + header.projectorLength;
  if (core::HasMusic(header)) total += uint64_t{header.songLength} + core::kPlayerImageSize;
  uint64_t recordLength = 0;
  if (inputs.extension != nullptr && !ExtensionLength(*inputs.extension, &recordLength, error)) return false;
  total += recordLength;
  ProgressTally tally = {inputs.progress, 0, total};
  launcher_resources::RunningChecksum checksum;
  if (inputs.wholeFileChecksum) tally.checksum = &checksum;
  OutputFile out;
  if (!out.Create(outputPath, error)) return false;
  // The launcher takes exactly the variant's package offset, so the header lands where readers
  // look for it.
  if (!WriteLauncher(&out, inputs.launcher, packageOffset, &tally, error)) return false;
  if (!WriteCounted(&out, headerBytes, sizeof headerBytes, &tally, error)) return false;
  if (!CopyRange(inputs.projector, inputs.projectorName, 0, header.projectorLength, &out, error, &tally)) {
    return false;
  }
  if (core::HasMusic(header)) {
    if (!CopyRange(inputs.song, inputs.songName, 0, header.songLength, &out, error, &tally)) return false;
    if (!WriteCounted(&out, inputs.player, core::kPlayerImageSize, &tally, error)) return false;
  }
  if (inputs.extension != nullptr && !WriteExtension(*inputs.extension, &out, error, &tally)) return false;
  // The checksum is patched into the file before it is committed.
  return FinishChecksum(&out, inputs.launcher, packageOffset, tally, error) && out.Commit(true, error);
}

bool ExtractPackage(ByteSource* file, const std::string& fileName, const Extraction& extraction,
                    const std::vector<NamedInput>& inputs, std::string* error) {
  const PackageReading* reading = extraction.reading;
  // An unknown launcher alone does not block extraction; only the package's own breaches do.
  if (reading != nullptr && reading->PackageBreaches() != 0) {
    *error = Quoted(fileName) + " holds no valid package: " + BreachText(BreachBits(reading->PackageBreaches())[0]);
    return false;
  }
  std::vector<std::string> created;
  bool written = false;
  {
    OutputSet outputs(inputs);
    // A null reading makes no folder for segments; bundle folders and files are still handled by
    // their own checks.
    written = (reading == nullptr || MakeOutputFolder(extraction.folder, &created, error)) &&
              MakeBundleFolders(extraction, &created, error) &&
              WriteExtraction(file, fileName, extraction, &outputs, error);
  }
  // Only once the outputs' temporary files are gone are the folders empty again.
  StopsHeld hold;
  // Last made first, so children go before parents. Every created folder is dropped from stop
  // cleanup whether or not the extraction succeeded.
  for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
    if (!written) RemoveEmptyFolder(*folder);
    ForgetWhenStopped(*folder);
  }
  return written;
}

}  // namespace packaging
