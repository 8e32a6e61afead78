/*
 * Turns a folder into the files of an extension record and writes that record. CollectBundle walks
 * the tree through ListFolderTree, refuses links, keeps only files and then checks their names
 * with CheckNames. ExtensionLength and WriteExtension each reopen the files through OpenAll, which
 * applies the per-file, total, count and directory limits before any head is encoded.
 * WriteExtension reads every file twice: once to compute the checksum the head carries, then again
 * to copy the bytes after the head while summing them a second time, so that a file that changed
 * between the two passes fails the build.
 */
#include "bundle_folder.h"

#include <algorithm>
#include <memory>

#include "package_writer.h"

namespace packaging {
namespace {

// Folders count against it too: enough for the most files a bundle holds,
// each in folders of its own, and never an endless walk.
constexpr size_t kMostListedEntries = 8 * core::kMaxBundleFiles;
// One read buffer of 1 << 20 = 1048576 bytes is reused for every file, so no file is ever held
// whole in memory.
constexpr size_t kChunk = 1 << 20;

std::string Refusal(const std::string& folder, const std::string& name, const std::string& why) {
  return "cannot include " + Quoted(JoinPath(folder, name)) + ": " + why;
}

// The first pass checks each name alone, so a bad name is reported before any collision. The
// second pass compares every pair, n*(n-1)/2 comparisons (4 files give 6), and names the later
// file of the colliding pair.
bool CheckNames(const std::string& folder, const std::vector<BundleInput>& files, std::string* error) {
  for (const BundleInput& file : files) {
    core::BundleNameFault fault = core::CheckBundleName(file.name.data(), file.name.size());
    if (fault != core::kNameOk) {
      *error = Refusal(folder, file.name, std::string(core::BundleNameFaultText(fault)) + "; the launcher would refuse it");
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t j = i + 1; j < files.size(); ++j) {
      const std::string& a = files[i].name;
      const std::string& b = files[j].name;
      if (core::BundleNamesCollide(a.data(), a.size(), b.data(), b.size())) {
        *error = Refusal(folder, b, "Windows takes it for the same name as " + Quoted(a));
        return false;
      }
    }
  }
  return true;
}

// The two vectors run in step: specs[i] describes inputs[i] and extension.files[i]. Each spec
// keeps a c_str pointer into a name in extension.files, so those strings must stay alive and
// unchanged while specs is in use.
struct OpenedFiles {
  std::vector<std::unique_ptr<InputFile>> inputs;
  std::vector<core::BundleFileSpec> specs;
};

// The per-file limit is checked as each file opens, before its size joins the 64-bit total. So the
// size is already within kMaxBundleFileBytes when it is narrowed to 32 bits. On any failure, the
// files opened so far stay in `opened` and close when it goes out of scope.
bool OpenAll(const ExtensionInputs& extension, OpenedFiles* opened, std::string* error) {
  uint64_t total = 0;
  for (const BundleInput& file : extension.files) {
    opened->inputs.push_back(std::make_unique<InputFile>());
    InputFile& input = *opened->inputs.back();
    if (!input.Open(file.path, error)) return false;
    if (input.Size() > core::kMaxBundleFileBytes) {
      *error = Quoted(file.path) + " is " + std::to_string(input.Size()) + " bytes; the launcher takes a file of at most " +
               std::to_string(core::kMaxBundleFileBytes) + " bytes";
      return false;
    }
    total += input.Size();
    opened->specs.push_back({file.name.c_str(), static_cast<uint32_t>(input.Size())});
  }
  if (total > core::kMaxBundleBytes) {
    *error = "the included files take " + std::to_string(total) + " bytes; the launcher takes at most " +
             std::to_string(core::kMaxBundleBytes) + " together";
    return false;
  }
  // The file count is checked only after every file has been opened and measured.
  if (opened->specs.size() > core::kMaxBundleFiles) {
    *error = "the bundle would hold " + std::to_string(opened->specs.size()) + " files; the launcher takes at most " +
             std::to_string(core::kMaxBundleFiles);
    return false;
  }
  // ExtensionHeadSize returning 0 is read here as the names overflowing the directory.
  if (core::ExtensionHeadSize(opened->specs.data(), static_cast<uint32_t>(opened->specs.size())) == 0) {
    *error = "the included files' names take more than the launcher's " +
             std::to_string(core::kMaxBundleDirectorySize) + " bytes for them";
    return false;
  }
  return true;
}

// Reads a file whole in pieces, feeding each to `use`.
template <typename Use>
bool ReadInPieces(InputFile* input, const std::string& path, std::vector<uint8_t>* buffer, Use use,
                  std::string* error) {
  // Each piece is the smaller of the buffer and what is left. A file of 2.5 MiB read with the 1
  // MiB buffer goes in pieces of 1, 1 and 0.5 MiB. An empty file never calls `use` and still
  // succeeds. When `use` returns false, the error is left as `use` set it.
  uint64_t offset = 0;
  while (offset < input->Size()) {
    size_t count = static_cast<size_t>(std::min<uint64_t>(buffer->size(), input->Size() - offset));
    if (!input->ReadAt(offset, buffer->data(), count)) {
      *error = "cannot read " + Quoted(path) + ": it ended early or changed while it was copied";
      return false;
    }
    if (!use(buffer->data(), count)) return false;
    offset += count;
  }
  return true;
}

// Every entry below `folder`, recursively, each folder's entries in name
// order and before what they hold; at most `maxEntries` in all.
bool ListFolderTree(const std::string& folder, const std::string& relative, size_t maxEntries,
                    std::vector<FolderEntry>* entries, std::string* error) {
  // ListFolder gets only what remains of maxEntries, so the limit bounds the whole walk rather
  // than each folder. The kTooMany message still reports the overall limit. On kUnreadable,
  // ListFolder has already set the error.
  std::vector<FolderEntry> here;
  switch (ListFolder(folder, relative, maxEntries - entries->size(), &here, error)) {
    case Listing::kListed: break;
    case Listing::kTooMany:
      *error = Quoted(folder) + " holds more than " + std::to_string(maxEntries) + " files and folders";
      return false;
    case Listing::kUnreadable: return false;
  }
  // Sorting by byte-wise name makes the order independent of the order in which the system lists
  // entries.
  std::sort(here.begin(), here.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : here) {
    entries->push_back(entry);
    // entry.name is already relative to the root, so a nested entry comes out as "a/b/c". Only
    // entries marked as folders are entered.
    if (entry.folder && !ListFolderTree(folder, entry.name, maxEntries, entries, error)) return false;
  }
  return true;
}

}  // namespace

// The whole tree is listed before anything is refused. `files` is cleared only after the walk
// succeeds, and the first link in walk order is the one reported. Folders add nothing but the
// files they hold.
bool CollectBundle(const std::string& folder, std::vector<BundleInput>* files, std::string* error) {
  std::vector<FolderEntry> entries;
  if (!ListFolderTree(folder, "", kMostListedEntries, &entries, error)) return false;
  files->clear();
  for (const FolderEntry& entry : entries) {
    if (entry.link) {
      *error = Refusal(folder, entry.name, "it is a link; only files and folders are taken");
      return false;
    }
    if (!entry.folder) files->push_back({entry.name, JoinPath(folder, entry.name)});
  }
  if (files->empty()) {
    *error = Quoted(folder) + " holds no files to include";
    return false;
  }
  return CheckNames(folder, *files, error);
}

// The head is encoded only to learn the record's length. The files are opened and measured, but
// none of their bytes are read.
bool ExtensionLength(const ExtensionInputs& extension, uint64_t* length, std::string* error) {
  OpenedFiles opened;
  if (!OpenAll(extension, &opened, error)) return false;
  std::vector<uint8_t> head(core::ExtensionHeadSize(opened.specs.data(), static_cast<uint32_t>(opened.specs.size())));
  uint32_t recordLength = 0;
  core::EncodeExtensionHead(extension.runLimit, opened.specs.data(), static_cast<uint32_t>(opened.specs.size()),
                            head.data(), &recordLength);
  *length = recordLength;
  return true;
}

bool WriteExtension(const ExtensionInputs& extension, OutputFile* out, std::string* error, ProgressTally* tally) {
  OpenedFiles opened;
  if (!OpenAll(extension, &opened, error)) return false;
  uint32_t count = static_cast<uint32_t>(opened.specs.size());
  std::vector<uint8_t> head(core::ExtensionHeadSize(opened.specs.data(), count));
  uint32_t recordLength = 0;
  core::EncodeExtensionHead(extension.runLimit, opened.specs.data(), count, head.data(), &recordLength);
  std::vector<uint8_t> buffer(kChunk);
  // The checksum covers the head from kExtensionChecksumStart onward and then every file's bytes
  // in order. It must be complete before the head is written, because the head carries it.
  uint32_t crc = core::Crc32(0, head.data() + core::kExtensionChecksumStart, head.size() - core::kExtensionChecksumStart);
  for (size_t i = 0; i < opened.inputs.size(); ++i) {
    // This lambda always returns true, so only a failed read stops the first pass.
    auto sum = [&crc](const uint8_t* bytes, size_t n) { crc = core::Crc32(crc, bytes, n); return true; };
    if (!ReadInPieces(opened.inputs[i].get(), extension.files[i].path, &buffer, sum, error)) return false;
  }
  core::SetExtensionChecksum(head.data(), crc);
  if (!WriteCounted(out, head.data(), head.size(), tally, error)) return false;
  // The second sum covers the same range of the head, now holding the checksum, and then each
  // file's bytes exactly as they are copied to `out`.
  uint32_t written = core::Crc32(0, head.data() + core::kExtensionChecksumStart, head.size() - core::kExtensionChecksumStart);
  for (size_t i = 0; i < opened.inputs.size(); ++i) {
    auto copy = [&](const uint8_t* bytes, size_t n) {
      written = core::Crc32(written, bytes, n);
      return WriteCounted(out, bytes, n, tally, error);
    };
    if (!ReadInPieces(opened.inputs[i].get(), extension.files[i].path, &buffer, copy, error)) return false;
  }
  // By this point the bytes have already gone to `out`; this function does not take them back.
  if (written != crc) {
    *error = "an included file changed while it was copied; build again";
    return false;
  }
  return true;
}

}  // namespace packaging
