/*
 * Walks the resource tree of a PE image and flattens it into a list of resources, one per data
 * entry, in the order the directories list them. ReadResources reads the image layout, takes the
 * resource directory's address as the root, and starts ResourceWalk at level 0. Directory and
 * Descend call each other to go down exactly three levels: type, name, language. The walk's path_
 * and stamps_ hold the key and directory header of each level on the current branch, so each leaf
 * copies them into its Resource. Every range is mapped through the layout before it is read, and
 * shared entry and character budgets stop trees that reuse subdirectories or names.
 */
#include "pe_resources.h"

#include <algorithm>

#include "little_endian.h"
#include "pe_image.h"

namespace launcher_resources {
namespace {

// Offsets are 64-bit so that a 32-bit offset plus a 32-bit length never
// wraps; the layout has checked them before any is read.
struct Bytes {
  const uint8_t* data;

  // No bounds check here: every caller maps the range through the layout first.
  uint16_t U16(uint64_t at) const { return core::ReadLe16(data + at); }
  uint32_t U32(uint64_t at) const { return core::ReadLe32(data + at); }
};

class ResourceWalk {
 public:
  ResourceWalk(const PeImage& layout, Bytes file, uint32_t rootRva, std::vector<Resource>* out)
      : layout_(layout), file_(file), rootRva_(rootRva), out_(out) {}

  bool Directory(uint32_t relative, int level, std::string* problem) {
    uint64_t at = 0;
    if (!layout_.MapRange(uint64_t{rootRva_} + relative, 16, &at)) return Fail("a resource directory", problem);
    // The 16-byte header holds characteristics, time stamp, major and minor version, then the
    // named and the numbered entry counts.
    stamps_[level] = {file_.U32(at), file_.U32(at + 4), file_.U16(at + 8), file_.U16(at + 10)};
    // Named and numbered entries are stored one after the other, so both counts add up to one run
    // of 8-byte entries.
    uint32_t count = file_.U16(at + 12) + file_.U16(at + 14);
    uint64_t entries = 0;
    if (!layout_.MapRange(uint64_t{rootRva_} + relative + 16, 8ull * count, &entries)) {
      return Fail("resource directory entries", problem);
    }
    for (uint32_t i = 0; i < count; ++i) {
      // The count runs across the whole walk, so a subdirectory reached from many entries is
      // counted again each time.
      if (++visited_ > kMostResourceEntries) {
        *problem = "its resource tree has more than " + std::to_string(kMostResourceEntries) + " entries";
        return false;
      }
      // path_[level] is overwritten for each entry; deeper levels read it only while this entry's
      // branch is being walked.
      if (!Key(file_.U32(entries + 8ull * i), &path_[level], problem)) return false;
      if (!Descend(file_.U32(entries + 8ull * i + 4), level, problem)) return false;
    }
    return true;
  }

 private:
  static bool Fail(const char* what, std::string* problem) {
    *problem = std::string(what) + " lies outside the image";
    return false;
  }

  // The names read and copied, in characters, within one budget.
  bool CountNameCharacters(size_t count, std::string* problem) {
    nameCharacters_ += count;
    if (nameCharacters_ <= kMostNameCharacters) return true;
    *problem = "the names in its resource tree take more than " + std::to_string(kMostNameCharacters) + " characters";
    return false;
  }

  bool Key(uint32_t field, ResourceKey* key, std::string* problem) {
    *key = ResourceKey();
    // With the high bit clear, the low 16 bits are the numeric id.
    if ((field & 0x80000000u) == 0) {
      key->id = static_cast<uint16_t>(field);
      return true;
    }
    // With the high bit set, the low 31 bits give the name's offset from the resource root, not an
    // RVA.
    uint64_t rva = uint64_t{rootRva_} + (field & 0x7FFFFFFFu);
    uint64_t at = 0;
    if (!layout_.MapRange(rva, 2, &at)) return Fail("a resource name", problem);
    uint16_t length = file_.U16(at);
    // The name is a 16-bit count of UTF-16 units followed by the units.
    if (!layout_.MapRange(rva + 2, 2ull * length, &at)) return Fail("a resource name", problem);
    // Entries may share one long name: each reading of it is counted.
    if (!CountNameCharacters(length, problem)) return false;
    key->named = true;
    key->nameUnits = at;
    for (uint16_t i = 0; i < length; ++i) {
      uint16_t unit = file_.U16(at + 2ull * i);
      key->name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return true;
  }

  bool Descend(uint32_t target, int level, std::string* problem) {
    bool isDirectory = (target & 0x80000000u) != 0;
    bool atLanguage = level == kResourceLevels - 1;
    // Levels 0 and 1 must point to subdirectories and level 2 to data entries; this also caps the
    // recursion at three levels.
    if (isDirectory != !atLanguage) {
      *problem = "the resource tree is not three levels deep";
      return false;
    }
    if (isDirectory) return Directory(target & 0x7FFFFFFFu, level + 1, problem);
    uint64_t entry = 0;
    if (!layout_.MapRange(uint64_t{rootRva_} + target, 16, &entry)) return Fail("a resource data entry", problem);
    // Every resource keeps a copy of the names above it, read once for all.
    if (!CountNameCharacters(path_[0].name.size() + path_[1].name.size() + path_[2].name.size(), problem)) {
      return false;
    }
    Resource resource;
    resource.type = path_[0];
    resource.name = path_[1];
    resource.language = path_[2];
    resource.size = file_.U32(entry + 4);
    std::copy(stamps_, stamps_ + kResourceLevels, resource.directories);
    resource.entry = {file_.U32(entry + 8), file_.U32(entry + 12)};
    // The data entry's first field is an RVA in the image, not an offset from the resource root;
    // MapRange turns it into the file offset.
    if (!layout_.MapRange(file_.U32(entry), resource.size, &resource.fileOffset)) {
      return Fail("resource data", problem);
    }
    out_->push_back(resource);
    return true;
  }

  const PeImage& layout_;
  Bytes file_;
  uint32_t rootRva_;
  std::vector<Resource>* out_;
  ResourceKey path_[kResourceLevels];
  DirectoryStamp stamps_[kResourceLevels];
  size_t visited_ = 0;
  size_t nameCharacters_ = 0;
};

}  // namespace

bool ReadResources(const uint8_t* bytes, size_t size, std::vector<Resource>* resources, std::string* problem) {
  resources->clear();
  PeImage layout;
  if (!ReadPeImage(bytes, size, &layout, problem)) return false;
  // An address of zero means the image declares no resources, which gives an empty list and
  // success.
  uint32_t rootRva = layout.Directory(kResourceDirectory).address;
  if (rootRva == 0) return true;
  return ResourceWalk(layout, {bytes}, rootRva, resources).Directory(0, 0, problem);
}

}  // namespace launcher_resources
