/*
 * Reads every resource with its bytes and writes a new resource section over the old one, keeping
 * the image's length. RewriteResources first runs FindPlaces, which checks that the resources and
 * the base relocations are the last sections and that only zeros follow them. LayOut then builds a
 * Node tree from the flat list, Measure sizes the four parts, and SectionWriter writes directory
 * tables, names, data entries and data so that each offset into a later part is known up front.
 * The new section goes at the old one's file offset, the relocations move behind it, and the
 * headers and checksum are patched last.
 */
#include "resource_section.h"

#include <string.h>

#include <algorithm>

#include "little_endian.h"
#include "pe_image.h"

namespace launcher_resources {
namespace {

constexpr uint32_t kDirectoryHeaderSize = 16;
constexpr uint32_t kDirectoryEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;
constexpr uint32_t kPieceAlignment = 8;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;

// A page of the x86 loader; below it a section alignment maps the file as it lies.
constexpr uint32_t kPageSize = 0x1000;
constexpr uint32_t kSmallestFileAlignment = 512;
constexpr uint32_t kLargestFileAlignment = 0x10000;
// SizeOfImage and every section address are 32-bit fields.
constexpr uint64_t kLargestImageEnd = 0xFFFFFFFFu;

// The alignment must be nonzero; for example AlignUp(1000, 512) is 1024 and AlignDown(1000, 512)
// is 512.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }
uint64_t AlignDown(uint64_t value, uint64_t alignment) { return value / alignment * alignment; }
// Clearing the lowest set bit leaves zero only for a single bit: 512 & 511 is 0, 768 & 767 is 512.
bool PowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// ResourceKey keeps names as ASCII with '?', so the exact UTF-16 units are read again from the
// image at nameUnits; `image` must be the bytes ReadResources read.
TreeKey KeyFrom(const ResourceKey& key, const uint8_t* image) {
  if (!key.named) return TreeKey::Number(key.id);
  TreeKey tree;
  tree.named = true;
  for (size_t i = 0; i < key.name.size(); ++i) tree.text.push_back(core::ReadLe16(image + key.nameUnits + 2 * i));
  return tree;
}

// The tree the resources make: types, their names, their languages.
struct Node {
  TreeKey key;
  DirectoryStamp stamp;  // of the directory this node heads
  std::vector<Node> children;
  // Set only on language nodes; it points into the caller's resource list, which must outlive the
  // tree.
  const ResourceData* leaf = nullptr;
};

// Only the last child is compared, so the input must be grouped: types A, B, A give three type
// children, the second A a separate entry. A node keeps the stamp of the first resource that
// created it.
Node* Child(Node* parent, const TreeKey& key, const DirectoryStamp& stamp) {
  if (parent->children.empty() || parent->children.back().key != key) {
    parent->children.push_back(Node());
    parent->children.back().key = key;
    parent->children.back().stamp = stamp;
  }
  return &parent->children.back();
}

// The sizes of the four parts of the section, known before any is written
// because each part refers to places in the ones after it.
struct Sizes {
  uint32_t directories = 0;
  uint32_t names = 0;
  uint32_t dataEntries = 0;
};

// A directory counts its entries in 16 bits.
constexpr size_t kMostEntries = 0xFFFF;

// Adds a header plus 8 bytes per entry for each directory, 2 + 2 per unit for each name where it
// appears, and 16 per data entry; for example a directory of two numbered leaves adds 32 to
// directories and 32 to dataEntries. It fails only when a directory has more than kMostEntries
// children, which also keeps the 16-bit counts written later from overflowing.
bool Measure(const Node& directory, Sizes* sizes) {
  if (directory.children.size() > kMostEntries) return false;
  sizes->directories += kDirectoryHeaderSize + kDirectoryEntrySize * static_cast<uint32_t>(directory.children.size());
  for (const Node& child : directory.children) {
    if (child.key.named) sizes->names += 2 + 2 * static_cast<uint32_t>(child.key.text.size());
    if (child.leaf != nullptr) sizes->dataEntries += kDataEntrySize;
    else if (!Measure(child, sizes)) return false;
  }
  return true;
}

class SectionWriter {
 public:
  SectionWriter(const Sizes& sizes, uint32_t sectionAddress) : sizes_(sizes), address_(sectionAddress) {
    names_.reserve(AlignUp(sizes.names, kPieceAlignment));
  }

  // Depth first, each directory's subdirectories right after it, as the
  // resource compiler writes them.
  void Directory(const Node& directory) {
    // The directory tables start the section, so this offset in directories_ is also the offset in
    // the section.
    size_t at = directories_.size();
    uint16_t named = 0;
    for (const Node& child : directory.children) named += child.key.named ? 1 : 0;
    directories_.resize(at + kDirectoryHeaderSize + kDirectoryEntrySize * directory.children.size());
    core::WriteLe32(&directories_[at], directory.stamp.characteristics);
    core::WriteLe32(&directories_[at + 4], directory.stamp.timeDateStamp);
    core::WriteLe16(&directories_[at + 8], directory.stamp.majorVersion);
    core::WriteLe16(&directories_[at + 10], directory.stamp.minorVersion);
    core::WriteLe16(&directories_[at + 12], named);
    core::WriteLe16(&directories_[at + 14], static_cast<uint16_t>(directory.children.size() - named));
    for (size_t i = 0; i < directory.children.size(); ++i) {
      const Node& child = directory.children[i];
      size_t entry = at + kDirectoryHeaderSize + kDirectoryEntrySize * i;
      // A named entry stores the high bit and the name's offset in the section; a numbered one
      // stores the id.
      core::WriteLe32(&directories_[entry], child.key.named ? kSubdirectoryBit | Name(child.key.text) : child.key.id);
      if (child.leaf != nullptr) {
        core::WriteLe32(&directories_[entry + 4], DataEntry(*child.leaf));
      } else {
        // The parent's whole table was sized above, so the child's table begins exactly at the
        // current end, after the earlier siblings' subtrees.
        core::WriteLe32(&directories_[entry + 4], kSubdirectoryBit | static_cast<uint32_t>(directories_.size()));
        Directory(child);
      }
    }
  }

  // Directory tables are already multiples of 8 bytes (16 + 8 per entry), so only the names need
  // padding here for data entries to start where DataEntry assumed.
  std::vector<uint8_t> Section() {
    std::vector<uint8_t> section = directories_;
    names_.resize(AlignUp(names_.size(), kPieceAlignment));
    section.insert(section.end(), names_.begin(), names_.end());
    section.insert(section.end(), dataEntries_.begin(), dataEntries_.end());
    section.insert(section.end(), data_.begin(), data_.end());
    return section;
  }

 private:
  uint32_t Name(const std::u16string& text) {
    // Names begin right after all directory tables, whose total Measure has already given.
    uint32_t offset = sizes_.directories + static_cast<uint32_t>(names_.size());
    names_.resize(names_.size() + 2 + 2 * text.size());
    core::WriteLe16(&names_[offset - sizes_.directories], static_cast<uint16_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) core::WriteLe16(&names_[offset - sizes_.directories + 2 + 2 * i], text[i]);
    return offset;
  }

  uint32_t DataEntry(const ResourceData& resource) {
    // Data entry offsets are relative to the section; the data's place is turned into an RVA by
    // adding the section address. For example, with 0x60 bytes of tables, 0x1A of names and two
    // data entries, entries start at 0x80 and data at 0xA0.
    uint32_t namesEnd = sizes_.directories + static_cast<uint32_t>(AlignUp(sizes_.names, kPieceAlignment));
    uint32_t offset = namesEnd + static_cast<uint32_t>(dataEntries_.size());
    uint32_t dataAt = namesEnd + sizes_.dataEntries + static_cast<uint32_t>(data_.size());
    dataEntries_.resize(dataEntries_.size() + kDataEntrySize);
    uint8_t* entry = &dataEntries_[dataEntries_.size() - kDataEntrySize];
    core::WriteLe32(entry, address_ + dataAt);
    core::WriteLe32(entry + 4, static_cast<uint32_t>(resource.bytes.size()));
    core::WriteLe32(entry + 8, resource.entry.codePage);
    core::WriteLe32(entry + 12, resource.entry.reserved);
    data_.insert(data_.end(), resource.bytes.begin(), resource.bytes.end());
    // Each resource's bytes are padded to 8, so the next one starts aligned.
    data_.resize(AlignUp(data_.size(), kPieceAlignment));
    return offset;
  }

  Sizes sizes_;
  uint32_t address_;
  std::vector<uint8_t> directories_;
  std::vector<uint8_t> names_;
  std::vector<uint8_t> dataEntries_;
  std::vector<uint8_t> data_;
};

bool LayOut(const std::vector<ResourceData>& resources, uint32_t sectionAddress, std::vector<uint8_t>* section) {
  Node root;
  // The root takes the first resource's root stamp; an empty list gives a default stamp and a root
  // table with no entries.
  if (!resources.empty()) root.stamp = resources.front().directories[0];
  for (const ResourceData& resource : resources) {
    Node* type = Child(&root, resource.type, resource.directories[1]);
    Node* name = Child(type, resource.name, resource.directories[2]);
    // A language node heads no directory, so its stamp is never written.
    Child(name, resource.language, DirectoryStamp())->leaf = &resource;
  }
  Sizes sizes;
  if (!Measure(root, &sizes)) return false;
  SectionWriter writer(sizes, sectionAddress);
  writer.Directory(root);
  *section = writer.Section();
  return true;
}

// Where the resources and the relocations behind them lie, and that nothing
// else lies in the part of the image a rewrite takes over.
struct Places {
  PeImage pe;
  const PeSection* resources = nullptr;
  // Both pointers refer into pe.sections, so they stay valid only while pe is kept unchanged.
  const PeSection* relocations = nullptr;  // null when the image has none
};

bool Fail(const std::string& text, std::string* problem) {
  *problem = text;
  return false;
}

bool AllZero(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// What the section at `section` spans of addresses, as the loader maps it.
uint64_t SectionEnd(const PeSection& section) {
  // A virtual size of zero is treated as the raw size.
  return section.virtualAddress + uint64_t{section.virtualSize != 0 ? section.virtualSize : section.rawSize};
}

bool OnAlignment(const char* section, const char* field, uint32_t value, const char* alignmentName,
                 uint32_t alignment, std::string* problem) {
  if (value % alignment == 0) return true;
  return Fail(std::string("its ") + section + "'s " + field + " " + std::to_string(value) +
                  " is not a multiple of its " + alignmentName + " " + std::to_string(alignment),
              problem);
}

// A rewrite moves the relocations to the next multiple of the alignments
// behind the resources: each section must start on them, and its bytes fill
// whole units of the file alignment, or what is moved lands off them.
bool SectionOnAlignments(const PeImage& pe, const PeSection& s, const char* name, std::string* problem) {
  return OnAlignment(name, "address", s.virtualAddress, "section alignment", pe.sectionAlignment, problem) &&
         OnAlignment(name, "file offset", s.rawOffset, "file alignment", pe.fileAlignment, problem) &&
         OnAlignment(name, "size in the file", s.rawSize, "file alignment", pe.fileAlignment, problem);
}

// The image's last address, rounded up to its section alignment as
// SizeOfImage is, must fit in 32 bits.
bool EndFits(uint64_t end, uint32_t sectionAlignment, std::string* problem) {
  // For example an end of 0xFFFFF001 with an alignment of 0x1000 rounds to 0x100000000 and is
  // refused.
  if (AlignUp(end, sectionAlignment) <= kLargestImageEnd) return true;
  return Fail("its section alignment of " + std::to_string(sectionAlignment) +
                  " bytes puts the end of its image past 4 GiB",
              problem);
}

// The alignments the Windows loader takes: a file alignment that is a power
// of two from 512 bytes to 64 KiB and at most the section alignment, unless
// both are the same and below a page (the image then maps as it lies).
bool CheckAlignments(uint32_t fileAlignment, uint32_t sectionAlignment, std::string* problem) {
  // Examples: file 512 with section 4096 passes; 512 with 512 passes, being equal below a page;
  // 512 with 1024 fails.
  if (!PowerOfTwo(fileAlignment) || !PowerOfTwo(sectionAlignment)) {
    return Fail("its section or file alignment is no power of two", problem);
  }
  const std::string file = "its file alignment of " + std::to_string(fileAlignment) + " bytes";
  const std::string section = "its section alignment of " + std::to_string(sectionAlignment) + " bytes";
  if (sectionAlignment < kPageSize) {
    if (fileAlignment == sectionAlignment) return true;
    return Fail(file + " differs from " + section + ", which is below a page", problem);
  }
  if (fileAlignment < kSmallestFileAlignment || fileAlignment > kLargestFileAlignment) {
    return Fail(file + " is not from " + std::to_string(kSmallestFileAlignment) + " to " +
                    std::to_string(kLargestFileAlignment),
                problem);
  }
  if (sectionAlignment < fileAlignment) return Fail(section + " is smaller than " + file, problem);
  return true;
}

bool FindPlaces(const std::vector<uint8_t>& image, Places* places, std::string* problem) {
  if (!ReadPeImage(image.data(), image.size(), &places->pe, problem)) return false;
  const PeImage& pe = places->pe;
  DataDirectory resources = pe.Directory(kResourceDirectory);
  // The resource directory must start exactly at a section's address, not inside one.
  places->resources = resources.address == 0 ? nullptr : pe.SectionAt(resources.address);
  if (places->resources == nullptr || places->resources->virtualAddress != resources.address) {
    return Fail("its resources do not fill a section of their own", problem);
  }
  DataDirectory relocations = pe.Directory(kRelocationDirectory);
  if (relocations.address != 0) places->relocations = pe.SectionAt(relocations.address);
  // Both being null means no relocations and is allowed.
  if (places->relocations == places->resources && places->relocations != nullptr) {
    return Fail("its base relocations lie among its resources", problem);
  }
  const PeSection& rsrc = *places->resources;
  if (rsrc.rawOffset > image.size()) return Fail("its resources lie past its end", problem);
  for (const PeSection& s : pe.sections) {
    if (&s == places->resources || &s == places->relocations) continue;
    // Only the resources and the relocations may lie at higher addresses than the resources'
    // start.
    if (s.virtualAddress > rsrc.virtualAddress) {
      return Fail("a section other than the base relocations follows its resources", problem);
    }
    // Sections with file bytes must end by the resources' file offset, so the rewrite overwrites
    // none of them.
    if (s.rawSize != 0 && uint64_t{s.rawOffset} + s.rawSize > rsrc.rawOffset) {
      return Fail("a section's bytes lie behind its resources", problem);
    }
  }
  const PeSection* relocs = places->relocations;
  if (relocs != nullptr && (relocs->virtualAddress < rsrc.virtualAddress || relocs->rawOffset < rsrc.rawOffset)) {
    return Fail("its base relocations lie before its resources", problem);
  }
  if (!CheckLauncherAlignment(pe, problem)) return false;
  for (uint32_t i = 0; i < pe.directories.size(); ++i) {
    // The security directory's address is a file offset rather than an RVA, so SectionAt does not
    // apply to it.
    if (i == kResourceDirectory || i == kRelocationDirectory || i == kSecurityDirectory) continue;
    const PeSection* holder = pe.Directory(i).address == 0 ? nullptr : pe.SectionAt(pe.Directory(i).address);
    if (holder != nullptr && (holder == places->resources || holder == places->relocations)) {
      return Fail("its data directory " + std::to_string(i) + " lies among its resources or relocations", problem);
    }
  }
  // Behind the resources there may be the relocations and the zeros the
  // image was padded with, nothing else: a rewrite takes all of it over.
  uint64_t at = rsrc.rawOffset + uint64_t{rsrc.rawSize};
  // Without relocation bytes in the file, the gap runs from the resources' end to the end of the
  // image.
  uint64_t gapEnd = relocs != nullptr && relocs->rawSize != 0 ? relocs->rawOffset : image.size();
  bool zeros = AllZero(image.data() + at, static_cast<size_t>(gapEnd > at ? gapEnd - at : 0));
  if (relocs != nullptr && relocs->rawSize != 0) {
    at = relocs->rawOffset + uint64_t{relocs->rawSize};
    zeros = zeros && AllZero(image.data() + at, static_cast<size_t>(image.size() - at));
  }
  if (!zeros) return Fail("bytes other than zeros follow its sections", problem);
  return true;
}

void Set32(std::vector<uint8_t>* image, uint64_t at, uint32_t value) { core::WriteLe32(image->data() + at, value); }

}  // namespace

// Alignments are checked first because the later checks divide by them; with neither section
// present the end is zero and fits.
bool CheckLauncherAlignment(const PeImage& pe, std::string* problem) {
  if (!CheckAlignments(pe.fileAlignment, pe.sectionAlignment, problem)) return false;
  DataDirectory resources = pe.Directory(kResourceDirectory);
  const PeSection* rsrc = resources.address == 0 ? nullptr : pe.SectionAt(resources.address);
  if (rsrc != nullptr && !SectionOnAlignments(pe, *rsrc, "resource section", problem)) return false;
  DataDirectory relocations = pe.Directory(kRelocationDirectory);
  const PeSection* relocs = relocations.address == 0 ? nullptr : pe.SectionAt(relocations.address);
  if (relocs != nullptr && !SectionOnAlignments(pe, *relocs, "relocation section", problem)) return false;
  uint64_t end = 0;
  for (const PeSection* s : {rsrc, relocs}) {
    if (s != nullptr && SectionEnd(*s) > end) end = SectionEnd(*s);
  }
  return EndFits(end, pe.sectionAlignment, problem);
}

TreeKey TreeKey::Number(uint16_t id) {
  TreeKey key;
  key.id = id;
  return key;
}

bool ReadResourceData(const uint8_t* image, size_t size, std::vector<ResourceData>* resources,
                      std::string* problem) {
  resources->clear();
  std::vector<Resource> found;
  if (!ReadResources(image, size, &found, problem)) return false;
  // Each resource is copied, and a tree may name the same bytes from every
  // one of its entries: an 80 KB image could ask for gigabytes. A real
  // image's resources each hold bytes of their own, so no more than it.
  uint64_t total = 0;
  for (const Resource& r : found) {
    total += r.size;
    // For example, a thousand entries naming the same 70 KB in an 80 KB image total 70 MB and are
    // refused before any copy.
    if (total > size) {
      *problem = "its resources take more bytes in all than the image holds";
      return false;
    }
  }
  for (const Resource& r : found) {
    ResourceData data;
    data.type = KeyFrom(r.type, image);
    data.name = KeyFrom(r.name, image);
    data.language = KeyFrom(r.language, image);
    // ReadResources has already mapped each offset and size wholly inside the bytes.
    data.bytes.assign(image + r.fileOffset, image + r.fileOffset + r.size);
    std::copy(r.directories, r.directories + kResourceLevels, data.directories);
    data.entry = r.entry;
    resources->push_back(data);
  }
  return true;
}

bool RewriteResources(std::vector<uint8_t>* image, const std::vector<ResourceData>& resources,
                      RewriteFailure* failure) {
  *failure = RewriteFailure();
  Places places;
  if (!FindPlaces(*image, &places, &failure->problem)) return false;
  const PeImage& pe = places.pe;
  // The old section's fields, used for every offset below; patches go only to the copy made later.
  const PeSection rsrc = *places.resources;
  std::vector<uint8_t> section;
  if (!LayOut(resources, rsrc.virtualAddress, &section)) {
    failure->problem = "a resource directory would hold more than " + std::to_string(kMostEntries) + " entries";
    return false;
  }

  uint64_t relocsRaw = places.relocations != nullptr ? AlignUp(places.relocations->rawSize, pe.fileAlignment) : 0;
  uint64_t free = image->size() - rsrc.rawOffset;
  // For example, a 0x10000-byte image with resources at 0xA000, 0x300 bytes of relocations and a
  // file alignment of 0x200 gives relocsRaw 0x400, free 0x6000 and room 0x5C00.
  failure->room = free > relocsRaw ? AlignDown(free - relocsRaw, pe.fileAlignment) : 0;
  failure->needed = section.size();
  // Room is a multiple of the file alignment, so passing here also means the file-aligned section
  // plus the aligned relocations end inside the image.
  if (failure->needed > failure->room) {
    failure->noRoom = true;
    return false;
  }

  // The relocations go to the next multiples of the alignments behind the
  // new resources, which begin on both: the image keeps its alignment.
  uint32_t rawSize = static_cast<uint32_t>(AlignUp(section.size(), pe.fileAlignment));
  uint32_t virtualSize = static_cast<uint32_t>(section.size());
  // The relocations keep the length of their span and move to the next section boundary after the
  // new resources.
  uint64_t relocsAddress = AlignUp(rsrc.virtualAddress + uint64_t{virtualSize}, pe.sectionAlignment);
  uint64_t end = places.relocations != nullptr
                     ? relocsAddress + (SectionEnd(*places.relocations) - places.relocations->virtualAddress)
                     : rsrc.virtualAddress + uint64_t{virtualSize};
  if (!EndFits(end, pe.sectionAlignment, &failure->problem)) return false;

  // All writes go to a copy that is swapped in at the end, so every failure above leaves the image
  // as it was.
  std::vector<uint8_t> rewritten = *image;
  uint8_t* tail = rewritten.data() + rsrc.rawOffset;
  // Clears the old resources, relocations and padding; the image's length never changes.
  memset(tail, 0, rewritten.size() - rsrc.rawOffset);
  memcpy(tail, section.data(), section.size());
  Set32(&rewritten, rsrc.headerOffset + kSectionVirtualSize, virtualSize);
  Set32(&rewritten, rsrc.headerOffset + kSectionRawSize, rawSize);
  // The section stays at the same address, so only the directory's size changes.
  Set32(&rewritten, pe.DirectoryOffset(kResourceDirectory) + 4, virtualSize);
  uint32_t initialized = core::ReadLe32(image->data() + pe.SizeOfInitializedDataOffset());
  // Adds the difference of raw sizes; unsigned wrap-around makes a shrink subtract, for example
  // 0x3000 + 0x600 - 0x800 gives 0x2E00.
  Set32(&rewritten, pe.SizeOfInitializedDataOffset(), initialized + rawSize - rsrc.rawSize);
  if (places.relocations != nullptr) {
    const PeSection& relocs = *places.relocations;
    uint32_t address = static_cast<uint32_t>(relocsAddress);
    // The resources start on a file-alignment boundary and rawSize is a multiple of it, so the
    // relocations do too.
    uint32_t rawOffset = rsrc.rawOffset + rawSize;
    memcpy(rewritten.data() + rawOffset, image->data() + relocs.rawOffset, relocs.rawSize);
    Set32(&rewritten, relocs.headerOffset + kSectionVirtualAddress, address);
    Set32(&rewritten, relocs.headerOffset + kSectionRawOffset, rawOffset);
    DataDirectory directory = pe.Directory(kRelocationDirectory);
    // The directory keeps its offset within the section: at 0x9010 in a section at 0x9000 moved to
    // 0xB000 it becomes 0xB010.
    Set32(&rewritten, pe.DirectoryOffset(kRelocationDirectory), directory.address - relocs.virtualAddress + address);
  }
  Set32(&rewritten, pe.SizeOfImageOffset(), static_cast<uint32_t>(AlignUp(end, pe.sectionAlignment)));
  // Computed last, once every other header field holds its final value.
  Set32(&rewritten, pe.ChecksumOffset(), ImageChecksum(rewritten.data(), rewritten.size(), pe.ChecksumOffset()));
  image->swap(rewritten);
  return true;
}

}  // namespace launcher_resources
