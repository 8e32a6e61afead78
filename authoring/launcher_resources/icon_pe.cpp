/*
 * Lists the resources of a Windows PE image together with their file offsets, without loading the
 * image. ReadLayout checks the MZ and PE headers and takes the resource directory's RVA from the
 * optional header's data directories. It also records where each section's bytes lie in the file,
 * which Layout::MapRange uses to turn RVAs into file offsets. ResourceWalk then descends the type,
 * name and language levels from the root directory, keeping a three-key path and appending one
 * Resource per data entry. Reads are checked first: header fields against the file size, RVA
 * ranges against one section's mapped bytes.
 */
#include "icon_pe.h"

#include <string.h>

namespace launcher_resources {
namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;

  // Offsets are 64-bit so that a 32-bit offset plus a 32-bit length never wraps.
  bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  // Little-endian, and unchecked: callers first confirm the range with Has or MapRange.
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); }
  uint32_t U32(uint64_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
};

struct Section {
  uint32_t virtualAddress;
  uint64_t rawOffset;
  uint64_t mappedLength;  // bytes past the virtual size are file padding
};

struct Layout {
  Bytes file;
  std::vector<Section> sections;

  // The first section whose mapped bytes hold `rva` decides, and the range must end inside that
  // same section, so data spanning two sections is refused. E.g. a section at RVA 0x1000 with raw
  // offset 0x400 and mapped length 0x200: RVA 0x1180 maps to 0x580, but a length of 0x100 fails,
  // since only 0x80 bytes remain. `*offset` is written even when the length check fails.
  bool MapRange(uint64_t rva, uint64_t length, uint64_t* offset) const {
    for (const Section& s : sections) {
      if (rva >= s.virtualAddress && rva - s.virtualAddress < s.mappedLength) {
        *offset = s.rawOffset + (rva - s.virtualAddress);
        return length <= s.mappedLength - (rva - s.virtualAddress);
      }
    }
    return false;
  }
};

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;

// The resource directory's RVA, 0 when there is none.
bool ReadLayout(const Bytes& file, Layout* layout, uint32_t* resourceRva, std::string* problem) {
  // 64 bytes cover the DOS header up to the PE header offset at 0x3C.
  if (!file.Has(0, 64) || file.data[0] != 'M' || file.data[1] != 'Z') {
    *problem = "no MZ header";
    return false;
  }
  uint64_t pe = file.U32(0x3C);
  // 24 bytes: the signature and the file header, whose section count (offset 6) and optional
  // header size (offset 20) are read next.
  if (!file.Has(pe, 24) || memcmp(file.data + pe, "PE\0\0", 4) != 0) {
    *problem = "no PE header";
    return false;
  }
  uint16_t sectionCount = file.U16(pe + 6);
  if (sectionCount > kMostSections) {
    *problem = "it has " + std::to_string(sectionCount) + " sections; Windows loads images of at most " +
               std::to_string(kMostSections);
    return false;
  }
  uint16_t optionalSize = file.U16(pe + 20);
  uint64_t optional = pe + 24;
  if (!file.Has(optional, optionalSize) || optionalSize < 2) {
    *problem = "the optional header runs past the end";
    return false;
  }
  uint16_t magic = file.U16(optional);
  // The data directory count lies at offset 92 in a PE32 optional header and at 108 in a PE32+
  // one; any other magic is refused.
  uint64_t countField = magic == kPe32Magic ? 92 : magic == kPe32PlusMagic ? 108 : 0;
  if (countField == 0 || optionalSize < countField + 4) {
    *problem = "unknown optional header";
    return false;
  }
  uint64_t directoryCount = file.U32(optional + countField);
  // The resource entry, the third directory, is used only when both the stated count and the bytes
  // of the optional header reach it, else it counts as absent. E.g. a PE32 header of 224 bytes has
  // room for (224 - 96) / 8 = 16 directories.
  uint64_t room = (optionalSize - countField - 4) / 8;
  *resourceRva = directoryCount > kResourceDirectoryIndex && room > kResourceDirectoryIndex
                     ? file.U32(optional + countField + 4 + 8 * kResourceDirectoryIndex)
                     : 0;
  // The section table follows the optional header at its stated size, 40 bytes per entry.
  uint64_t table = optional + optionalSize;
  if (!file.Has(table, 40ull * sectionCount)) {
    *problem = "the section table runs past the end";
    return false;
  }
  for (uint16_t i = 0; i < sectionCount; ++i) {
    uint64_t entry = table + 40ull * i;
    uint32_t virtualSize = file.U32(entry + 8);
    uint32_t rawSize = file.U32(entry + 16);
    Section s{file.U32(entry + 12), file.U32(entry + 20), 0};
    // A section with a raw size of 0 is not checked; its mapped length becomes 0, so MapRange
    // never matches it.
    if (rawSize != 0 && !file.Has(s.rawOffset, rawSize)) {
      *problem = "a section runs past the end";
      return false;
    }
    // The smaller of the virtual and raw sizes, or the raw size when the virtual size is 0:
    // virtual 0x1234 with raw 0x1400 gives 0x1234, while virtual 0x2000 with raw 0x1400 gives
    // 0x1400.
    s.mappedLength = virtualSize == 0 || virtualSize > rawSize ? rawSize : virtualSize;
    layout->sections.push_back(s);
  }
  return true;
}

// Type, name and language: the three levels of every resource tree.
constexpr int kLevels = 3;

// Descend lets directories appear only at levels 0 and 1, so recursion goes at most three deep.
// `path_` holds the key of each level on the way down.
class ResourceWalk {
 public:
  ResourceWalk(const Layout& layout, uint32_t rootRva, std::vector<Resource>* out)
      : layout_(layout), file_(layout.file), rootRva_(rootRva), out_(out) {}

  // `relative` counts from the root directory; offsets 12 and 14 hold the numbers of named and ID
  // entries, which are walked together.
  bool Directory(uint32_t relative, int level, std::string* problem) {
    uint64_t at = 0;
    if (!layout_.MapRange(uint64_t{rootRva_} + relative, 16, &at)) return Fail("a resource directory", problem);
    uint32_t count = file_.U16(at + 12) + file_.U16(at + 14);
    uint64_t entries = 0;
    if (!layout_.MapRange(uint64_t{rootRva_} + relative + 16, 8ull * count, &entries)) {
      return Fail("resource directory entries", problem);
    }
    for (uint32_t i = 0; i < count; ++i) {
      // The budget spans the whole walk, so a directory reached through many entries cannot
      // multiply the work past it.
      if (++visited_ > kMostResourceEntries) {
        *problem = "its resource tree has more than " + std::to_string(kMostResourceEntries) + " entries";
        return false;
      }
      // The key is written into path_[level] before descending, so each resource below sees its
      // parents' keys.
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
    // A clear high bit makes the low 16 bits an ID. A set high bit points, relative to the root,
    // to a UTF-16 name prefixed by its length; units of 0x80 or above become '?', and nameUnits
    // keeps the file offset of the raw units.
    if ((field & 0x80000000u) == 0) {
      key->id = static_cast<uint16_t>(field);
      return true;
    }
    uint64_t rva = uint64_t{rootRva_} + (field & 0x7FFFFFFFu);
    uint64_t at = 0;
    if (!layout_.MapRange(rva, 2, &at)) return Fail("a resource name", problem);
    uint16_t length = file_.U16(at);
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
    bool atLanguage = level == kLevels - 1;
    if (isDirectory != !atLanguage) {
      *problem = "the resource tree is not three levels deep";
      return false;
    }
    if (isDirectory) return Directory(target & 0x7FFFFFFFu, level + 1, problem);
    uint64_t entry = 0;
    // A data entry holds the data's RVA at offset 0 and its size at 4. That RVA is absolute,
    // unlike the root-relative offsets inside the tree.
    if (!layout_.MapRange(uint64_t{rootRva_} + target, 16, &entry)) return Fail("a resource data entry", problem);
    // Every resource keeps a copy of the names above it, read once for all.
    if (!CountNameCharacters(path_[0].name.size() + path_[1].name.size() + path_[2].name.size(), problem)) {
      return false;
    }
    Resource resource{path_[0], path_[1], path_[2], 0, file_.U32(entry + 4)};
    if (!layout_.MapRange(file_.U32(entry), resource.size, &resource.fileOffset)) {
      return Fail("resource data", problem);
    }
    out_->push_back(resource);
    return true;
  }

  const Layout& layout_;
  const Bytes& file_;
  uint32_t rootRva_;
  std::vector<Resource>* out_;
  ResourceKey path_[kLevels];
  size_t visited_ = 0;
  size_t nameCharacters_ = 0;
};

}  // namespace

bool ReadResources(const uint8_t* bytes, size_t size, std::vector<Resource>* resources, std::string* problem) {
  // On failure, `resources` may still hold those found before it. An image without a resource
  // directory succeeds with an empty list.
  resources->clear();
  Layout layout{{bytes, size}, {}};
  uint32_t rootRva = 0;
  if (!ReadLayout(layout.file, &layout, &rootRva, problem)) return false;
  if (rootRva == 0) return true;
  return ResourceWalk(layout, rootRva, resources).Directory(0, 0, problem);
}

}  // namespace launcher_resources
