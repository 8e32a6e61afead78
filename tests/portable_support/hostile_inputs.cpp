/*
 * Assembles the hostile inputs packtool is tested against, with no tool but this code: PE32 images
 * around a hand-built resource section, PNG files whose zlib streams are written bit by bit, and
 * ICO files whose entries all point at one picture. ResourceSection hands out 4-aligned offsets in
 * one growing byte buffer, so directories, names, data and data entries can point at each other,
 * even at the same target many times. Program then wraps that buffer in headers, an optional
 * relocation section and padding. HostileFiles and HostileCases are static tables built on their
 * first call. Breaches checks one recorded run against a case: exit status, stderr, and which
 * folder entries appeared or vanished.
 */
#include "hostile_inputs.h"

#include <string.h>

#include <algorithm>
#include <ostream>

#include "package_builder.h"
#include "package_layout.h"
#include "packtool.h"

namespace hostile {
namespace {

// Little-endian: 0x1234 is stored as 34 12. Bits above the low 16 are dropped, so a count such as
// 70000 would be stored as 4464.
void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
// Low half first, so 0x11110000 is stored as 00 00 11 11.
void Put32(uint8_t* at, uint32_t v) {
  Put16(at, v);
  Put16(at + 2, v >> 16);
}
// Big-endian, the byte order of PNG chunk lengths and CRCs and of the zlib Adler-32 trailer.
void PutBig32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}
void Append(Bytes* out, const Bytes& more) { out->insert(out->end(), more.begin(), more.end()); }

// SectionRoom counts two of these as overhead; Program takes its alignment from the shape instead.
constexpr uint32_t kFileAlignment = 0x200;
// The PE header starts right after the 64-byte DOS header, and its offset is written at 0x3C.
constexpr uint32_t kPeOffset = 0x40;
// 96 bytes of fixed fields plus 16 directories of 8 bytes each.
constexpr uint32_t kOptionalHeaderSize = 224;  // PE32 with 16 data directories
constexpr uint16_t kIconType = 3;
constexpr uint16_t kGroupType = 14;
// The language id of US English, used as the key of every leaf in these trees.
constexpr uint16_t kEnglish = 1033;

// Rounds up to a multiple, so AlignUp(300, 512) is 512 and AlignUp(512, 512) stays 512. The
// alignment must not be zero.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// --- Deflate ---------------------------------------------------------------

// Bits in deflate's order: each value's low bit first, Huffman codes from
// their top bit.
class BitWriter {
 public:
  // Writes `count` bits of `value`, lowest first, which is how deflate stores header fields and
  // extra bits.
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  // Writes a Huffman code from its top bit down, as deflate requires: Code(2, 2) puts bit 1 and
  // then bit 0.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // Flushes a partial byte, whose unused high bits stay zero. bytes_ is kept, so a second call
  // returns the same bytes again.
  Bytes Done() {
    if (used_ != 0) bytes_.push_back(current_);
    used_ = 0;
    current_ = 0;
    return bytes_;
  }

 private:
  // Fills each byte from bit 0 upward and stores it once all 8 bits are used.
  void Bit(uint32_t bit) {
    current_ = static_cast<uint8_t>(current_ | bit << used_);
    if (++used_ == 8) {
      bytes_.push_back(current_);
      used_ = 0;
      current_ = 0;
    }
  }
  Bytes bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// The prime 65521 is the largest below 2^16. The sum of sums goes in the high half and the running
// sum in the low half.
uint32_t Adler32(const Bytes& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// The reflected CRC-32 used by PNG. `0u - (crc & 1)` is all ones when the low bit is set and zero
// when it is not, so the polynomial is XORed in without a branch.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The length counts only the data. The CRC covers the type and the data, which is why `start` is
// taken after the length is written.
void PngChunk(Bytes* png, const char* type, const Bytes& data) {
  PutBig32(png, static_cast<uint32_t>(data.size()));
  size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  Append(png, data);
  PutBig32(png, Crc32(png->data() + start, png->size() - start));
}

// --- Programs ---------------------------------------------------------------

Bytes ProjectorFile() {
  // Copies the fixture's string into Bytes, as the file table expects.
  std::string bytes = fixture::Program(1000, 7);
  return Bytes(bytes.begin(), bytes.end());
}

// A package of 64 MiB on a launcher no packtool knows.
Bytes LargePackage() {
  fixture::Package package;
  package.projector = fixture::Program((64u << 20) - core::PackageOffset(core::Variant::kSix) - core::kPackageHeaderSize, 9);
  std::string file = fixture::BuildPackage(fixture::StandInLauncher(core::Variant::kSix), package);
  return Bytes(file.begin(), file.end());
}

// The launchers' own variant lengths, so that a crafted launcher is taken
// for one by --launcher.
const size_t kNineLength = core::PackageOffset(core::Variant::kNine);

// A package of a 1000-byte projector on a launcher no packtool knows, with
// an icon of its own.
Bytes SmallPackage() {
  fixture::Package package;
  package.projector = fixture::Bytes(1000, 5);
  // The launcher is padded to the variant-six package offset, so the package is appended where a
  // variant-six launcher ends.
  Bytes launcher = LauncherOfManyIcons(1, 16, core::PackageOffset(core::Variant::kSix));
  std::string file = fixture::BuildPackage(std::string(launcher.begin(), launcher.end()), package);
  return Bytes(file.begin(), file.end());
}

// Launchers laid out on the alignments of `shape`, their resources mapped at
// `address`.
ProgramShape Alignments(uint32_t fileAlignment, uint32_t sectionAlignment) {
  // Only the two alignments are set; every other field keeps its default.
  ProgramShape shape;
  shape.fileAlignment = fileAlignment;
  shape.sectionAlignment = sectionAlignment;
  return shape;
}

// The shape is taken by value, so forcing relocations leaves the caller's copy alone. Each
// launcher is padded to kNineLength bytes.
Bytes AlignedLauncher(ProgramShape shape, uint32_t address = kResourceAddress, bool relocations = true) {
  shape.relocations = relocations;
  return StampedLauncher(shape, address, kNineLength);
}

// An output name of `length` bytes.
std::string NameOfLength(size_t length) { return "@" + std::string(length - 4, 'n') + ".exe"; }

}  // namespace

// Every allocation starts on a 4-byte boundary and is zero-filled. Offsets are relative to the
// section and stay valid as it grows, but a pointer into bytes_ can be invalidated by the next
// Reserve.
uint32_t ResourceSection::Reserve(size_t size) {
  uint32_t at = static_cast<uint32_t>(AlignUp(bytes_.size(), 4));
  bytes_.resize(at + size);
  return at;
}

// A 16-byte directory header plus 8 bytes per entry. The count of named entries at offset 12 stays
// zero. Counts above 65535 are cut to 16 bits by Put16.
uint32_t ResourceSection::Directory(uint32_t count) {
  uint32_t at = Reserve(16 + 8ull * count);
  Put16(&bytes_[at + 14], count);  // all of them numbered: the reader counts both kinds alike
  return at;
}

// Writes the key and target of entry `index`. Nothing checks `index` against the directory's
// count, so callers keep it below the count they reserved.
void ResourceSection::Entry(uint32_t directory, uint32_t index, uint32_t key, uint32_t target) {
  Put32(&bytes_[directory + 16 + 8 * index], key);
  Put32(&bytes_[directory + 20 + 8 * index], target);
}

// A length-prefixed UTF-16 string made of one repeated unit; `length` is counted in units, not
// bytes.
uint32_t ResourceSection::Name(size_t length, char16_t unit) {
  uint32_t at = Reserve(2 + 2 * length);
  Put16(&bytes_[at], static_cast<uint32_t>(length));
  for (size_t i = 0; i < length; ++i) Put16(&bytes_[at + 2 + 2 * i], unit);
  return at;
}

// Each ASCII byte is widened to a UTF-16 unit with a zero high byte.
uint32_t ResourceSection::Name(const std::string& ascii) {
  uint32_t at = Reserve(2 + 2 * ascii.size());
  Put16(&bytes_[at], static_cast<uint32_t>(ascii.size()));
  for (size_t i = 0; i < ascii.size(); ++i) Put16(&bytes_[at + 2 + 2 * i], static_cast<uint8_t>(ascii[i]));
  return at;
}

// Empty data still gets an offset, so a data entry can point at it with size 0.
uint32_t ResourceSection::Data(const Bytes& bytes) {
  uint32_t at = Reserve(bytes.size());
  if (!bytes.empty()) memcpy(&bytes_[at], bytes.data(), bytes.size());
  return at;
}

// The data's address is the section's address plus its offset. Code page and reserved stay zero,
// and StampedLauncher fills them in afterwards. Data and entry are separate, so several entries
// can share one range of data.
uint32_t ResourceSection::DataEntry(uint32_t dataOffset, uint32_t size) {
  uint32_t at = Reserve(16);
  Put32(&bytes_[at], address_ + dataOffset);
  Put32(&bytes_[at + 4], size);
  return at;
}

namespace {

// Four HIGHLOW fixups in the first page of the resources, and the block's
// padding entry.
Bytes RelocationBlock(uint32_t page) {
  // 8 header bytes and six 2-byte entries make a 20-byte block. Entries 0 to 3 hold type 3 in the
  // top four bits and offsets 0x00, 0x10, 0x20 and 0x30 in the page; the last two stay zero.
  Bytes block(8 + 2 * 6, 0);
  Put32(&block[0], page);
  Put32(&block[4], static_cast<uint32_t>(block.size()));
  for (uint32_t i = 0; i < 4; ++i) Put16(&block[8 + 2 * i], 0x3000u | (0x10u * i));
  return block;
}

// Fills a 40-byte section header. The name is copied without its terminator, and the bytes after
// it stay zero because the image was zero-filled.
void PutSection(uint8_t* entry, const char* name, uint32_t virtualSize, uint32_t address, uint32_t rawSize,
                uint32_t rawOffset) {
  memcpy(entry, name, strlen(name));
  Put32(entry + 8, virtualSize);
  Put32(entry + 12, address);
  Put32(entry + 16, rawSize);
  Put32(entry + 20, rawOffset);
  Put32(entry + 36, 0x40000040);  // initialised data, readable
}

}  // namespace

// With a 0x200 file alignment and a .rsrc plus a .reloc: the section table starts at 312, the
// headers end at 392 and round up to 512, and the resources lie at file offset 512. A
// resourcesMisplacedBy of 8 moves them to 520.
Bytes Program(const ResourceSection& resources, const ProgramShape& shape) {
  const uint32_t fileAlignment = shape.fileAlignment;
  const uint32_t sectionAlignment = shape.sectionAlignment;
  // The empty sections, then .rsrc, then .reloc when asked for, in that order in the table.
  uint32_t sections = shape.emptySections + 1u + (shape.relocations ? 1u : 0u);
  // Offset of the PE header, plus 4 for the signature and 20 for the file header, plus the
  // optional header: 0x40 + 24 + 224 = 312.
  uint32_t table = kPeOffset + 24 + kOptionalHeaderSize;
  uint32_t headers = static_cast<uint32_t>(AlignUp(table + 40ull * sections, fileAlignment));
  uint32_t raw = headers + shape.resourcesMisplacedBy;
  uint32_t rawSize = static_cast<uint32_t>(AlignUp(resources.bytes().size(), fileAlignment));
  // The relocation block's page is the first page of the resources, so its fixups point into the
  // resource section.
  Bytes relocations = RelocationBlock(resources.address());
  // The relocations go at the first section-aligned address after the resources. The sum is taken
  // in 64 bits, and the cast keeps only the low 32.
  uint32_t relocationsAddress =
      static_cast<uint32_t>(AlignUp(uint64_t{resources.address()} + resources.bytes().size(), sectionAlignment));
  // Raw data of the relocations follows the resources' rounded raw data, shifted by
  // relocationsMisplacedBy. With 512 bytes of resources and a shift of 0x100, that gives 512 + 512
  // + 256 = 1280.
  uint32_t relocationsRaw = raw + rawSize + shape.relocationsMisplacedBy;
  uint32_t relocationsRawSize = static_cast<uint32_t>(AlignUp(relocations.size(), fileAlignment));
  // The image's last virtual byte: the end of the relocation block, or else the end of the
  // resources' raw size.
  uint64_t end = shape.relocations ? uint64_t{relocationsAddress} + relocations.size()
                                   : uint64_t{resources.address()} + rawSize;
  // The file ends at the end of the last section's raw data, before any padding to shape.length.
  Bytes image(shape.relocations ? relocationsRaw + relocationsRawSize : raw + rawSize, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(&image[0x3C], kPeOffset);
  memcpy(&image[kPeOffset], "PE\0\0", 4);
  uint8_t* file = &image[kPeOffset + 4];
  Put16(file, 0x14C);  // i386
  // NumberOfSections is 16 bits, which is why SectionBomb takes a uint16_t count.
  Put16(file + 2, sections);
  Put16(file + 16, kOptionalHeaderSize);
  Put16(file + 18, 0x0102);  // executable, 32-bit
  uint8_t* optional = file + 20;
  // 0x10B marks a PE32 optional header; SectionAlignment and FileAlignment follow at offsets 32
  // and 36.
  Put16(optional, 0x10B);
  Put32(optional + 32, sectionAlignment);
  // A non-zero declaredFileAlignment is written into the header while the layout still uses
  // fileAlignment, so the header and the real offsets can disagree.
  Put32(optional + 36, shape.declaredFileAlignment != 0 ? shape.declaredFileAlignment : fileAlignment);
  // Wrapped as a 32-bit field would wrap it, for the alignments that overflow it.
  Put32(optional + 56, static_cast<uint32_t>(AlignUp(end, sectionAlignment)));  // size of image
  Put32(optional + 60, headers);                                                 // size of headers
  Put16(optional + 68, 2);                                                       // Windows GUI
  // NumberOfRvaAndSizes: all 16 directories are present, matching kOptionalHeaderSize.
  Put32(optional + 92, 16);
  // Data directory 2 is the resource table, and directory 5 is the base relocations.
  Put32(optional + 96 + 8 * 2, resources.address());  // the resource directory
  Put32(optional + 96 + 8 * 2 + 4, static_cast<uint32_t>(resources.bytes().size()));
  if (shape.relocations) {
    Put32(optional + 96 + 8 * 5, relocationsAddress);
    Put32(optional + 96 + 8 * 5 + 4, static_cast<uint32_t>(relocations.size()));
  }
  // Empty sections are header entries only: 0x1000 bytes of virtual size each, at addresses from
  // 0x10000000 in 0x1000 steps, with no raw data.
  for (uint32_t i = 0; i < shape.emptySections; ++i) {
    uint8_t* section = &image[table + 40 * i];
    memcpy(section, ".empty\0\0", 8);
    Put32(section + 8, 0x1000);
    Put32(section + 12, 0x10000000u + 0x1000u * i);
  }
  // .rsrc follows the empty entries. Its virtual size is the exact byte count, and its raw size is
  // rounded to the file alignment.
  PutSection(&image[table + 40 * shape.emptySections], ".rsrc", static_cast<uint32_t>(resources.bytes().size()),
             resources.address(), rawSize, raw);
  if (!resources.bytes().empty()) memcpy(&image[raw], resources.bytes().data(), resources.bytes().size());
  if (shape.relocations) {
    PutSection(&image[table + 40 * (shape.emptySections + 1)], ".reloc", static_cast<uint32_t>(relocations.size()),
               relocationsAddress, relocationsRawSize, relocationsRaw);
    memcpy(&image[relocationsRaw], relocations.data(), relocations.size());
  }
  // Padding only: an image already longer than shape.length is never cut.
  if (image.size() < shape.length) image.resize(shape.length, 0);
  return image;
}

// A three-level RT_RCDATA tree with one leaf of `dataSize` bytes of 0x5A. Every directory header
// field and the leaf's code page and reserved field are set to non-zero values that differ by
// level, then the image is padded to `length`.
Bytes StampedLauncher(ProgramShape shape, uint32_t resourceAddress, size_t length, size_t dataSize) {
  ResourceSection r(resourceAddress);
  // The directories are reserved before the data, so they come first in the section.
  uint32_t levels[3] = {r.Directory(1), r.Directory(1), r.Directory(1)};
  Bytes content(dataSize, 0x5A);
  uint32_t data = r.DataEntry(r.Data(content), static_cast<uint32_t>(content.size()));
  r.Entry(levels[0], 0, 10, Subdirectory(levels[1]));  // RT_RCDATA
  r.Entry(levels[1], 0, 1, Subdirectory(levels[2]));
  r.Entry(levels[2], 0, kEnglish, data);
  for (uint32_t i = 0; i < 3; ++i) {
    // The directory header holds characteristics at 0, time stamp at 4, and major and minor
    // versions at 8 and 10; the counts at 12 and 14 are left as Directory wrote them.
    Put32(&r.bytes()[levels[i]], 0x11110000u + i);      // characteristics
    Put32(&r.bytes()[levels[i] + 4], 0x5F5E1000u + i);  // time stamp
    Put16(&r.bytes()[levels[i] + 8], 7 + i);            // major version
    Put16(&r.bytes()[levels[i] + 10], 9 + i);           // minor version
  }
  // The data entry's third field is the code page and its fourth is reserved.
  Put32(&r.bytes()[data + 8], 1252);  // code page
  Put32(&r.bytes()[data + 12], 0xC0FFEEu);
  shape.length = length;
  return Program(r, shape);
}

// A 32-bit BITMAPINFOHEADER image. The height is doubled for the colour rows and the AND mask,
// whose rows round up to whole 32-bit words. For side 16: mask stride 4, size 40 + 1024 + 64 =
// 1128.
Bytes IconBitmap(int side) {
  size_t maskStride = (static_cast<size_t>(side) + 31) / 32 * 4;
  Bytes dib(40 + 4ull * side * side + maskStride * side, 0);
  Put32(&dib[0], 40);
  Put32(&dib[4], side);
  Put32(&dib[8], 2 * side);
  Put16(&dib[12], 1);
  Put16(&dib[14], 32);
  // Only the alpha byte of each BGRA pixel is set; colour and mask stay zero.
  for (size_t i = 0; i < size_t(side) * side; ++i) dib[40 + 4 * i + 3] = 0xFF;  // opaque black
  return dib;
}

// A 6-byte group header of type 1 and a count, then 14-byte entries: width, height, colours,
// reserved, planes, bit count, byte size and icon id.
Bytes GroupDirectory(const std::vector<uint16_t>& ids, int side) {
  Bytes group(6 + 14 * ids.size(), 0);
  Put16(&group[2], 1);
  Put16(&group[4], static_cast<uint32_t>(ids.size()));
  // Every entry claims the byte size of a bitmap of `side`, whatever the icon data really holds.
  uint32_t bytesInRes = static_cast<uint32_t>(IconBitmap(side).size());
  for (size_t i = 0; i < ids.size(); ++i) {
    uint8_t* entry = &group[6 + 14 * i];
    // Width and height are single bytes, so a side of 256 is stored as 0.
    entry[0] = entry[1] = static_cast<uint8_t>(side);
    Put16(entry + 4, 1);
    Put16(entry + 6, 32);
    Put32(entry + 8, bytesInRes);
    Put16(entry + 12, ids[i]);
  }
  return group;
}

// Every entry at every level points at the same child directory and carries the same name, so
// fanOut directories give fanOut^3 paths and each path names that one string three times.
Bytes NameBomb(uint32_t fanOut, size_t nameLength, size_t length) {
  ResourceSection r;
  uint32_t levels[3] = {r.Directory(fanOut), r.Directory(fanOut), r.Directory(fanOut)};
  uint32_t name = r.Name(nameLength, u'N');
  uint32_t data = r.DataEntry(r.Data(Bytes(4, 0)), 4);
  for (uint32_t i = 0; i < fanOut; ++i) {
    r.Entry(levels[0], i, Named(name), Subdirectory(levels[1]));
    r.Entry(levels[1], i, Named(name), Subdirectory(levels[2]));
    r.Entry(levels[2], i, Named(name), data);
  }
  return Program(r, {0, length});
}

// A named type over `leaves` numbered entries, ids 1 to leaves, all sharing one language directory
// and one 4-byte leaf.
Bytes InheritedNameBomb(uint32_t leaves, size_t nameLength) {
  ResourceSection r;
  uint32_t types = r.Directory(1);
  uint32_t names = r.Directory(leaves);
  uint32_t languages = r.Directory(1);
  uint32_t name = r.Name(nameLength, u'T');
  uint32_t data = r.DataEntry(r.Data(Bytes(4, 0)), 4);
  r.Entry(types, 0, Named(name), Subdirectory(names));
  // The name ids run from 1, since 0 is not used as an id here.
  for (uint32_t i = 0; i < leaves; ++i) r.Entry(names, i, i + 1, Subdirectory(languages));
  r.Entry(languages, 0, kEnglish, data);
  return Program(r, {0, 0});
}

// A fanOut^3 tree of numbered entries sharing one leaf, in an image with sections - 1 empty
// section entries before the resource section.
Bytes SectionBomb(uint16_t sections, uint32_t fanOut) {
  ResourceSection r;
  uint32_t levels[3] = {r.Directory(fanOut), r.Directory(fanOut), r.Directory(fanOut)};
  uint32_t data = r.DataEntry(r.Data(Bytes(4, 0)), 4);
  for (uint32_t i = 0; i < fanOut; ++i) {
    r.Entry(levels[0], i, i + 1, Subdirectory(levels[1]));
    r.Entry(levels[1], i, i + 1, Subdirectory(levels[2]));
    r.Entry(levels[2], i, kEnglish, data);
  }
  return Program(r, {static_cast<uint16_t>(sections - 1), 0});
}

// Types 3 and 14: `icons` icon ids, all sharing one language directory and one 16-pixel bitmap,
// and a group 1 whose directory names `groupEntries` ids.
Bytes IconLookup(uint32_t icons, uint32_t groupEntries) {
  ResourceSection r;
  uint32_t types = r.Directory(2);
  uint32_t iconNames = r.Directory(icons);
  uint32_t iconLanguage = r.Directory(1);
  uint32_t groupNames = r.Directory(1);
  uint32_t groupLanguage = r.Directory(1);
  Bytes bitmap = IconBitmap(16);
  uint32_t iconData = r.DataEntry(r.Data(bitmap), static_cast<uint32_t>(bitmap.size()));
  // The last icons, which a search from the first finds last, again and
  // again when the group names more entries than there are icons.
  std::vector<uint16_t> ids;
  // Counts down from the last id and wraps: with 300 icons, entries 0, 1 and 300 name ids 300, 299
  // and 300 again. Ids are 16 bits, so `icons` must fit in a uint16_t.
  for (uint32_t i = 0; i < groupEntries; ++i) ids.push_back(static_cast<uint16_t>(icons - i % icons));
  Bytes group = GroupDirectory(ids, 16);
  uint32_t groupData = r.DataEntry(r.Data(group), static_cast<uint32_t>(group.size()));
  r.Entry(types, 0, kIconType, Subdirectory(iconNames));
  r.Entry(types, 1, kGroupType, Subdirectory(groupNames));
  for (uint32_t i = 0; i < icons; ++i) r.Entry(iconNames, i, i + 1, Subdirectory(iconLanguage));
  r.Entry(iconLanguage, 0, kEnglish, iconData);
  r.Entry(groupNames, 0, 1, Subdirectory(groupLanguage));
  r.Entry(groupLanguage, 0, kEnglish, groupData);
  return Program(r);
}

namespace {

// A tree of the types icon and icon group: each icon id its data entry, and
// the group MAINICON; the caller places the data.
struct LauncherTree {
  ResourceSection r;
  uint32_t groupLanguage = 0;
  std::vector<uint32_t> iconLanguageDirs;  // one per icon, in id order

  // Builds only the directories and the MAINICON name. Data entries are added later, once per icon
  // through Icon and once for the group through Group.
  explicit LauncherTree(uint16_t icons) {
    uint32_t types = r.Directory(2);
    uint32_t iconNames = r.Directory(icons);
    for (uint16_t i = 0; i < icons; ++i) iconLanguageDirs.push_back(r.Directory(1));
    uint32_t groupNames = r.Directory(1);
    groupLanguage = r.Directory(1);
    uint32_t mainIcon = r.Name("MAINICON");
    r.Entry(types, 0, kIconType, Subdirectory(iconNames));
    r.Entry(types, 1, kGroupType, Subdirectory(groupNames));
    for (uint16_t i = 0; i < icons; ++i) r.Entry(iconNames, i, i + 1u, Subdirectory(iconLanguageDirs[i]));
    r.Entry(groupNames, 0, Named(mainIcon), Subdirectory(groupLanguage));
  }
  // Ids count from 1 and index iconLanguageDirs from 0, so `id` must be 1 to the count given to
  // the constructor. Each language directory has one slot, so each id is set once.
  void Icon(uint16_t id, uint32_t dataOffset, uint32_t size) {
    r.Entry(iconLanguageDirs[id - 1], 0, kEnglish, r.DataEntry(dataOffset, size));
  }
  void Group(uint32_t dataOffset, uint32_t size) { r.Entry(groupLanguage, 0, kEnglish, r.DataEntry(dataOffset, size)); }
};

// What a section of a launcher of `length` bytes can hold after the headers.
size_t SectionRoom(size_t length) { return length - kFileAlignment * 2; }

}  // namespace

// One data entry, at section offset 0, covers the whole section, directories included. Every leaf
// of the fanOut^3 tree points at it. With fanOut 3 and 4096 bytes, 27 leaves of 3072 bytes claim
// 82,944 bytes in all.
Bytes SharedDataBomb(uint32_t fanOut, size_t length) {
  ResourceSection r;
  uint32_t levels[3] = {r.Directory(fanOut), r.Directory(fanOut), r.Directory(fanOut)};
  uint32_t room = static_cast<uint32_t>(SectionRoom(length));
  uint32_t data = r.DataEntry(0, room);
  // Resized after the data entry is made, so the section really is `room` bytes long and the
  // entry's range lies inside it.
  r.bytes().resize(room, 0);
  for (uint32_t i = 0; i < fanOut; ++i) {
    r.Entry(levels[0], i, i + 1, Subdirectory(levels[1]));
    r.Entry(levels[1], i, i + 1, Subdirectory(levels[2]));
    r.Entry(levels[2], i, i + 1, data);
  }
  return Program(r, {0, length});
}

Bytes LauncherRepeatingIcon(uint16_t entries, size_t length) {
  LauncherTree tree(1);
  // The icon's bitmap header first; the group directory lies inside the
  // icon's bytes, which run to the end of the section.
  Bytes bitmap = IconBitmap(128);
  // Only the first 40 bytes of the bitmap are stored, so the icon begins with a valid header and
  // the group directory follows right after it.
  uint32_t icon = tree.r.Data(Bytes(bitmap.begin(), bitmap.begin() + 40));
  Bytes group = GroupDirectory(std::vector<uint16_t>(entries, 1), 128);
  uint32_t groupAt = tree.r.Data(group);
  tree.Group(groupAt, static_cast<uint32_t>(group.size()));
  size_t end = SectionRoom(length);
  tree.r.bytes().resize(end, 0);
  // The icon's size reaches to 64 bytes short of the section's end, so its range covers the group
  // directory and the zero padding.
  tree.Icon(1, icon, static_cast<uint32_t>(end - icon - 64));
  return Program(tree.r, {0, length});
}

// Two icons whose data entries point at the same offset and size, named by one group as ids 1 and
// 2.
Bytes LauncherSharingIcons(size_t length) {
  LauncherTree tree(2);
  Bytes bitmap = IconBitmap(32);
  uint32_t icon = tree.r.Data(bitmap);
  Bytes group = GroupDirectory({1, 2}, 32);
  tree.Group(tree.r.Data(group), static_cast<uint32_t>(group.size()));
  // Two ids, one image: each entry is a whole bitmap, so nothing but the
  // sharing is wrong with the group.
  tree.Icon(1, icon, static_cast<uint32_t>(bitmap.size()));
  tree.Icon(2, icon, static_cast<uint32_t>(bitmap.size()));
  return Program(tree.r, {0, length});
}

// `count` separate copies of one bitmap as ids 1 to count, all named by one group in id order.
Bytes LauncherOfManyIcons(uint16_t count, int side, size_t length) {
  LauncherTree tree(count);
  std::vector<uint16_t> ids;
  Bytes bitmap = IconBitmap(side);
  for (uint16_t id = 1; id <= count; ++id) {
    tree.Icon(id, tree.r.Data(bitmap), static_cast<uint32_t>(bitmap.size()));
    ids.push_back(id);
  }
  Bytes group = GroupDirectory(ids, side);
  tree.Group(tree.r.Data(group), static_cast<uint32_t>(group.size()));
  return Program(tree.r, {0, length});
}

// One dynamic Huffman block whose codes are 1 or 2 bits: the literal 0 and
// the end of block take 2, a match of 258 bytes at distance 1 takes 1 and its
// distance 1 more, so every 258 zeros cost 2 bits.
Bytes ZlibZeros(uint64_t count) {
  // Stream layout: a header, the code-length code, the 287 code lengths through that code, and the
  // data.
  BitWriter w;
  w.Bits(1, 1);   // last block
  w.Bits(2, 2);   // dynamic Huffman codes
  // HLIT is counted from 257 and HDIST from 1, so 29 and 0 give 286 literal and length codes and 1
  // distance code. HCLEN is counted from 4.
  w.Bits(29, 5);  // 286 literal and length codes
  w.Bits(0, 5);   // 1 distance code
  w.Bits(14, 4);  // 18 code length codes, in their stated order
  // Code lengths of the code length alphabet 16,17,18,0,8,7,9,6,10,5,11,4,12,3,13,2,14,1:
  // 18 (runs of zeros) 1 bit, 1 and 2 2 bits each.
  const uint32_t lengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
  // Each code-length code length takes 3 bits, in the order given above.
  for (uint32_t length : lengths) w.Bits(length, 3);
  // Their codes: 18 is 0, 1 is 10, 2 is 11.
  auto zeros = [&w](uint32_t run) {  // 11 to 138
    // Code 18 takes 7 extra bits holding the run length less 11, which is why a run must be 11 to
    // 138.
    w.Code(0, 1);
    w.Bits(run - 11, 7);
  };
  // 1 + 138 + 117 + 1 + 28 + 1 literal and length codes, then 1 distance code, account for all 287
  // lengths.
  w.Code(3, 2);  // literal 0: length 2
  zeros(138);
  zeros(117);    // literals 1 to 255
  w.Code(3, 2);  // end of block: length 2
  zeros(28);     // lengths 257 to 284
  w.Code(2, 2);  // length 258: length 1
  w.Code(2, 2);  // distance 1: length 1
  // Literal and length codes: 258 is 0, literal 0 is 10, end of block 11.
  uint64_t left = count;
  // The first zero goes out as a literal, because a distance-1 match needs one byte already
  // written. With count 0 only the end of block is written.
  if (left > 0) {
    w.Code(2, 2);
    --left;
  }
  // Symbol 285 and distance code 0 take no extra bits, so each 258 zeros cost exactly these two
  // 1-bit codes.
  for (; left >= 258; left -= 258) {
    w.Code(0, 1);
    w.Code(0, 1);
  }
  // Fewer than 258 zeros remain, each written as a 2-bit literal. For 264 zeros: 1 literal, 1
  // match, then 5 literals.
  for (; left > 0; --left) w.Code(2, 2);
  w.Code(3, 2);
  // CMF 0x78 is deflate with a 32 KiB window, and 0x7801 = 30721 = 31 × 991, as the header check
  // requires.
  Bytes zlib = {0x78, 0x01};
  Append(&zlib, w.Done());
  // Adler-32 of zeros: the first sum stays 1, the second counts them.
  PutBig32(&zlib, static_cast<uint32_t>(count % 65521) << 16 | 1);
  return zlib;
}

// Raw bytes in stored blocks with no compression, so the stream is a little larger than its
// content.
Bytes ZlibStored(const Bytes& raw) {
  Bytes zlib = {0x78, 0x01};
  size_t at = 0;
  do {
    // A stored block holds at most 65535 bytes: 70000 bytes become blocks of 65535 and 4465, with
    // only the last marked final.
    size_t block = raw.size() - at < 65535 ? raw.size() - at : 65535;
    // This byte carries BFINAL with block type 00 and pads the rest of the byte, as a stored
    // block's header requires.
    zlib.push_back(at + block == raw.size() ? 1 : 0);
    zlib.push_back(static_cast<uint8_t>(block));
    zlib.push_back(static_cast<uint8_t>(block >> 8));
    // NLEN is the ones' complement of LEN, stored little-endian like LEN.
    zlib.push_back(static_cast<uint8_t>(~block));
    zlib.push_back(static_cast<uint8_t>(~block >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + block);
    at += block;
  } while (at < raw.size());
  PutBig32(&zlib, Adler32(raw));
  return zlib;
}

// IHDR holds bit depth 8, the shape's colour type, and compression, filter and interlace all 0.
Bytes Png(uint32_t width, uint32_t height, const Bytes& zlib, const PngShape& shape) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (shape.emptyIdatFirst) PngChunk(&png, "IDAT", {});
  Bytes header;
  PutBig32(&header, width);
  PutBig32(&header, height);
  header.insert(header.end(), {8, shape.colourType, 0, 0, 0});
  PngChunk(&png, "IHDR", header);
  // The zlib stream is cut into chunks of ceil(size / parts) bytes: 10 bytes in 4 parts gives 3,
  // 3, 3 and 1. A stream shorter than `parts` yields fewer chunks, and an empty one yields no IDAT
  // at all.
  size_t parts = shape.idatChunks == 0 ? 1 : shape.idatChunks;
  size_t part = (zlib.size() + parts - 1) / parts;
  for (size_t at = 0; at < zlib.size(); at += part) {
    size_t end = at + part < zlib.size() ? at + part : zlib.size();
    if (shape.emptyIdatBetween) PngChunk(&png, "IDAT", {});
    PngChunk(&png, "IDAT", Bytes(zlib.begin() + at, zlib.begin() + end));
  }
  PngChunk(&png, "IEND", {});
  return png;
}

Bytes BlackPng(uint32_t width, uint32_t height, const PngShape& shape) {
  // Colour type 6 has four channels; any other type is taken as three-channel RGB.
  uint64_t channels = shape.colourType == 6 ? 4 : 3;
  // One filter byte per row plus the pixel bytes: 16×16 RGBA gives 16 × (1 + 64) = 1040 zeros. The
  // product is 64-bit, so 16384×16384 does not wrap.
  return Png(width, height, ZlibZeros(height * (1 + channels * width)), shape);
}

Bytes StoredGradientPng(uint32_t side) {
  Bytes raw;
  // Each row is a filter byte of 0 and then RGB triples. At side 4096 that is 4096 × 12289 =
  // 50,335,744 bytes, stored uncompressed.
  raw.reserve(size_t(side) * (1 + 3 * side));
  for (uint32_t y = 0; y < side; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < side; ++x) {
      raw.insert(raw.end(), {static_cast<uint8_t>(x * 255 / side), static_cast<uint8_t>(y * 255 / side),
                             static_cast<uint8_t>((x ^ y) & 0xFF)});
    }
  }
  PngShape rgb;
  rgb.colourType = 2;
  return Png(side, side, ZlibStored(raw), rgb);
}

// Every entry of the directory points at the one image, placed right after the directory. With 300
// entries its offset is 6 + 16 × 300 = 4806. Width and height bytes stay 0.
Bytes IcoRepeating(const Bytes& image, uint16_t count) {
  Bytes ico(6 + 16ull * count, 0);
  Put16(&ico[2], 1);
  Put16(&ico[4], count);
  uint32_t offset = static_cast<uint32_t>(ico.size());
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = &ico[6 + 16 * i];
    Put16(entry + 4, 1);
    Put16(entry + 6, 32);
    Put32(entry + 8, static_cast<uint32_t>(image.size()));
    Put32(entry + 12, offset);
  }
  Append(&ico, image);
  return ico;
}

const std::vector<HostileFile>& HostileFiles() {
  // Built once, on the first call. Each entry holds a maker, so bytes are produced only when a
  // caller asks, and the third field marks the large inputs.
  static const std::vector<HostileFile> kFiles = {
      {"projector.exe", ProjectorFile, false},
      {"small.png", [] { return BlackPng(16, 16); }, false},
      // 46^3 = 97,336 resources, each naming one 38,000-character name three
      // times, in a launcher's length so that every reader of launchers meets it.
      {"names.exe", [] { return NameBomb(46, 38000, kNineLength); }, false},
      // 49,000 resources under one type of a 65,535-character name: 3.2
      // billion characters if every resource kept its copy.
      {"inherited-names.exe", [] { return InheritedNameBomb(49000, 65535); }, false},
      // Types 1 to 46, the version resource's among them.
      {"shared-data.exe", [] { return SharedDataBomb(46, kNineLength); }, false},
      {"sections.exe", [] { return SectionBomb(65535, 46); }, false},
      {"lookup-65535.exe", [] { return IconLookup(49000, 65535); }, false},
      {"lookup-256.exe", [] { return IconLookup(49000, 256); }, false},
      {"idat-first.png",
       [] {
         PngShape shape;
         shape.emptyIdatFirst = true;
         return BlackPng(16384, 16384, shape);
       },
       false},
      // 64x64 pixels whose data unpacks to 1 GiB.
      {"inflate.png", [] { return Png(64, 64, ZlibZeros(1ull << 30)); }, false},
      {"many.ico", [] { return IcoRepeating(BlackPng(4096, 4096), 65535); }, false},
      {"pixels.ico", [] { return IcoRepeating(BlackPng(4096, 4096), 256); }, false},
      {"repeat-5000.exe", [] { return LauncherRepeatingIcon(5000, kNineLength); }, false},
      {"repeat-256.exe", [] { return LauncherRepeatingIcon(256, kNineLength); }, false},
      {"sharing.exe", [] { return LauncherSharingIcons(kNineLength); }, false},
      // The largest inputs that are accepted, each at a limit.
      {"big.png", [] { return StoredGradientPng(4096); }, true},
      {"many-slots.exe", [] { return LauncherOfManyIcons(256, 4, kNineLength); }, false},
      {"large.exe", LargePackage, true},
      {"package.exe", SmallPackage, false},
      // Launchers given version information: the resources grow and the
      // relocations move behind them, on the alignments the image declares.
      {"stamped.exe", [] { return AlignedLauncher({}); }, false},
      {"aligned-4k.exe", [] { return AlignedLauncher(Alignments(0x1000, 0x1000)); }, false},
      // Below a page both alignments are one and the file maps as it lies.
      {"low-alignment.exe", [] { return AlignedLauncher(Alignments(0x200, 0x200), 0x200); }, false},
      {"resources-off-alignment.exe",
       [] {
         ProgramShape shape;
         shape.resourcesMisplacedBy = 8;
         return AlignedLauncher(shape);
       },
       false},
      {"relocations-off-alignment.exe",
       [] {
         ProgramShape shape;
         shape.relocationsMisplacedBy = 0x100;
         return AlignedLauncher(shape);
       },
       false},
      {"resources-off-section-alignment.exe", [] { return AlignedLauncher(Alignments(0x200, 0x2000)); }, false},
      // Resources on a 2 GiB alignment: the image would end at 4 GiB, which
      // SizeOfImage cannot hold (no room is left for relocations either).
      {"section-alignment-2g.exe",
       [] { return AlignedLauncher(Alignments(0x200, 0x80000000u), 0x80000000u, false); }, false},
      {"file-alignment-128k.exe",
       [] {
         ProgramShape shape;
         shape.declaredFileAlignment = 0x20000;
         return AlignedLauncher(shape);
       },
       false},
      {"file-alignment-over-section.exe",
       [] {
         ProgramShape shape;
         shape.declaredFileAlignment = 0x2000;
         return AlignedLauncher(shape);
       },
       false},
  };
  return kFiles;
}

const std::vector<HostileCase>& HostileCases() {
  using E = Expect;
  // Used only while the static table below is built on the first call.
  const std::string kNames = "the names in its resource tree take more than 1048576 characters";
  // Each case holds a name, arguments in which "@" stands for the folder, the expected end, the
  // text expected, whether it is large, and optionally the text expected when refused on Windows.
  static const std::vector<HostileCase> kCases = {
      {"NameBombShown", {"show", "@names.exe"}, E::kInvalid, "icon: none (" + kNames + ")", false},
      {"NameBombAsIcon", {"build", "--projector", "@projector.exe", "--icon", "@names.exe", "-o", "@out.exe"},
       E::kRefused, "names.exe' is a damaged Windows program: " + kNames, false},
      {"NameBombAsLauncher",
       {"build", "--projector", "@projector.exe", "--launcher", "@names.exe", "--icon", "@small.png", "-o", "@out.exe"},
       E::kRefused, "names.exe' is no launcher packtool can give an icon: " + kNames, false},
      {"NameBombRecognisingPackages", {"show", "@projector.exe", "--launcher", "@names.exe"}, E::kInvalid,
       "foreign image", false},
      {"NameBombIconExtracted", {"extract", "@names.exe", "--icon", "@out.ico"}, E::kRefused, kNames, false},
      {"InheritedNamesAsIcon",
       {"build", "--projector", "@projector.exe", "--icon", "@inherited-names.exe", "-o", "@out.exe"}, E::kRefused,
       "inherited-names.exe' is a damaged Windows program: " + kNames, false},
      {"SharedDataShown", {"show", "@shared-data.exe"}, E::kInvalid, "foreign image", false},
      {"SharedDataGivenVersionInformation",
       {"build", "--projector", "@projector.exe", "--launcher", "@shared-data.exe", "--version", "1", "-o", "@out.exe"},
       E::kRefused, "its resources take more bytes in all than the image holds", false},
      {"SectionBombAsIcon", {"build", "--projector", "@projector.exe", "--icon", "@sections.exe", "-o", "@out.exe"},
       E::kRefused, "sections.exe' is a damaged Windows program: it has 65535 sections; Windows loads images of at most 96",
       false},
      {"SectionBombAsProjector", {"build", "--projector", "@sections.exe", "-o", "@out.exe"}, E::kRefused,
       "sections.exe' is a damaged Windows program: it has 65535 sections; Windows loads images of at most 96", false},
      {"GroupOf65535AsIcon",
       {"build", "--projector", "@projector.exe", "--icon", "@lookup-65535.exe", "-o", "@out.exe"}, E::kRefused,
       "its icon group holds 65535 images; at most 256 are read", false},
      {"GroupOf256Among49000IconsAsIcon",
       {"build", "--projector", "@projector.exe", "--icon", "@lookup-256.exe", "-o", "@out.exe"}, E::kAccepted, "",
       false},
      {"PngSizeBehindAnEmptyIdat",
       {"build", "--projector", "@projector.exe", "--icon", "@idat-first.png", "-o", "@out.exe"}, E::kRefused,
       "a picture of 16384x16384 pixels is larger than 4096x4096", false},
      {"PngDataUnpackingTo1GiB", {"build", "--projector", "@projector.exe", "--icon", "@inflate.png", "-o", "@out.exe"},
       E::kRefused, "inflate.png' is no usable PNG picture: decoding it takes more than 160 MiB", false},
      {"IcoOf65535Pictures", {"build", "--projector", "@projector.exe", "--icon", "@many.ico", "-o", "@out.exe"},
       E::kRefused, "many.ico' is an icon file of 65535 pictures; at most 256 are read", false},
      {"IcoOf256LargestPictures", {"build", "--projector", "@projector.exe", "--icon", "@pixels.ico", "-o", "@out.exe"},
       E::kRefused, "pixels.ico' is an icon file too large to read: its pictures hold more than 16777216 pixels in all", false},
      {"LauncherNamingOneImage5000Times", {"extract", "@repeat-5000.exe", "--icon", "@out.ico"}, E::kRefused,
       "its icon group holds 5000 images; at most 256 are read", false},
      {"LauncherNamingOneImage256Times", {"extract", "@repeat-256.exe", "--icon", "@out.ico"}, E::kRefused,
       "its icon group names icon 1 more than once", false},
      {"LauncherWhoseIconsShareBytes", {"extract", "@sharing.exe", "--icon", "@out.ico"}, E::kRefused,
       "its icons 1 and 2 share bytes", false},
      {"RepeatingLauncherGivenAnIcon",
       {"build", "--projector", "@projector.exe", "--launcher", "@repeat-256.exe", "--icon", "@small.png", "-o",
        "@out.exe"},
       E::kRefused, "its icon group names icon 1 more than once", false},
      {"ManyImagesExtracted", {"extract", "@many-slots.exe", "--icon", "@out.ico"}, E::kAccepted, "", false},
      {"ManyImagesGivenAnIcon",
       {"build", "--projector", "@projector.exe", "--launcher", "@many-slots.exe", "--icon", "@small.png", "-o",
        "@out.exe"},
       E::kAccepted, "", false},
      {"LargestPngAsIcon", {"build", "--projector", "@projector.exe", "--icon", "@big.png", "-o", "@out.exe"},
       E::kAccepted, "", true},
      {"LargestPngInto256Images",
       {"build", "--projector", "@projector.exe", "--launcher", "@many-slots.exe", "--icon", "@big.png", "-o",
        "@out.exe"},
       E::kAccepted, "", true},
      // Version texts that would steer a terminal or reorder what Windows shows.
      {"DescriptionOverridingItsDirection",
       {"build", "--projector", "@projector.exe", "--description", "txt\xE2\x80\xAE" "exe.scr", "-o", "@out.exe"},
       E::kRefused, "the description has the control character U+202E", false},
      {"CompanyWithAControlSequenceIntroducer",
       {"build", "--projector", "@projector.exe", "--company", "\xC2\x9B" "2J", "-o", "@out.exe"}, E::kRefused,
       "the company has the control character U+009B", false},
      // Launchers whose resources and relocations a rewrite would put off the
      // alignments, or whose alignments no loader takes.
      {"StampedLauncherGivenVersionInformation",
       {"build", "--projector", "@projector.exe", "--launcher", "@stamped.exe", "--version", "1.2", "-o", "@out.exe"},
       E::kAccepted, "", false},
      {"LauncherOn4KiBAlignmentsGivenVersionInformation",
       {"build", "--projector", "@projector.exe", "--launcher", "@aligned-4k.exe", "--version", "1.2", "-o",
        "@out.exe"},
       E::kAccepted, "", false},
      {"LauncherOfLowAlignmentGivenVersionInformation",
       {"build", "--projector", "@projector.exe", "--launcher", "@low-alignment.exe", "--version", "1.2", "-o",
        "@out.exe"},
       E::kAccepted, "", false},
      {"ResourcesOffTheFileAlignment",
       {"build", "--projector", "@projector.exe", "--launcher", "@resources-off-alignment.exe", "--version", "1.2",
        "-o", "@out.exe"},
       E::kRefused,
       "resources-off-alignment.exe' is no launcher packtool can give version information: its resource section's "
       "file offset 520 is not a multiple of its file alignment 512",
       false},
      {"RelocationsOffTheFileAlignment",
       {"build", "--projector", "@projector.exe", "--launcher", "@relocations-off-alignment.exe", "--version", "1.2",
        "-o", "@out.exe"},
       E::kRefused, "its relocation section's file offset 1280 is not a multiple of its file alignment 512", false},
      {"ResourcesOffTheSectionAlignment",
       {"build", "--projector", "@projector.exe", "--launcher", "@resources-off-section-alignment.exe", "--version",
        "1.2", "-o", "@out.exe"},
       E::kRefused, "its resource section's address 4096 is not a multiple of its section alignment 8192", false},
      {"SectionAlignmentOf2GiB",
       {"build", "--projector", "@projector.exe", "--launcher", "@section-alignment-2g.exe", "--version", "1.2", "-o",
        "@out.exe"},
       E::kRefused, "its section alignment of 2147483648 bytes puts the end of its image past 4 GiB", false},
      {"FileAlignmentOf128KiB",
       {"build", "--projector", "@projector.exe", "--launcher", "@file-alignment-128k.exe", "--version", "1.2", "-o",
        "@out.exe"},
       E::kRefused, "its file alignment of 131072 bytes is not from 512 to 65536", false},
      {"FileAlignmentOverTheSectionAlignment",
       {"build", "--projector", "@projector.exe", "--launcher", "@file-alignment-over-section.exe", "--version",
        "1.2", "-o", "@out.exe"},
       E::kRefused, "its section alignment of 4096 bytes is smaller than its file alignment of 8192 bytes", false},
      // Output names as long as a folder takes them, the temporary file's
      // name never longer.
      {"OutputNameOf240Bytes", {"build", "--projector", "@projector.exe", "-o", NameOfLength(240)}, E::kAccepted, "",
       false},
      {"OutputNameOf255Bytes", {"build", "--projector", "@projector.exe", "-o", NameOfLength(255)}, E::kAccepted, "",
       false},
      // Spellings Win32 opens as the projector itself.
      {"OutputNamedAsTheProjectorWithATrailingDot",
       {"build", "--projector", "@projector.exe", "-o", "@projector.exe."}, E::kAccepted, "", false,
       "is the projector"},
      {"OutputNamedAsTheProjectorWithTrailingSpacesAndDots",
       {"build", "--projector", "@projector.exe", "-o", "@projector.exe . ."}, E::kAccepted, "", false,
       "is the projector"},
      {"OutputNamedAsTheProjectorsDataStream",
       {"build", "--projector", "@projector.exe", "-o", "@projector.exe::$DATA"}, E::kAccepted, "", false,
       "is the projector"},
      {"IconNamedAsTheExtractedProjector",
       {"extract", "@package.exe", "--variant", "six", "-d", "@unpacked", "--icon", "@unpacked/projector.exe."},
       E::kAccepted, "", false, "are the same file"},
      {"LargePackageShown", {"show", "@large.exe"}, E::kInvalid, "foreign image", true},
      {"LargePackageExtracted", {"extract", "@large.exe", "--variant", "six", "-d", "@out"}, E::kAccepted, "", true},
      {"LargePackageRebased", {"rebase", "@large.exe", "-o", "@out.exe"}, E::kAccepted, "", true},
  };
  // The table is built once; callers keep pointers into it, which SmallCases relies on.
  return kCases;
}

// An argument counts as an input only when the text after "@" equals a file name exactly, so
// "@projector.exe." does not count while "@projector.exe" does.
std::vector<std::string> InputsOf(const HostileCase& c) {
  std::vector<std::string> inputs;
  for (const std::string& arg : c.args) {
    if (arg.empty() || arg[0] != '@') continue;
    for (const HostileFile& file : HostileFiles()) {
      if (arg.compare(1, std::string::npos, file.name) == 0) inputs.push_back(file.name);
    }
  }
  return inputs;
}

// Every "@" argument that is not an input, such as "@out.exe", "@projector.exe::$DATA" or
// "@unpacked/projector.exe.", each given without its "@".
std::vector<std::string> OutputsOf(const HostileCase& c) {
  std::vector<std::string> inputs = InputsOf(c);
  std::vector<std::string> outputs;
  for (const std::string& arg : c.args) {
    if (arg.empty() || arg[0] != '@') continue;
    std::string name = arg.substr(1);
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) outputs.push_back(name);
  }
  return outputs;
}

// Pointers into the static case table, so they stay valid for the life of the program.
std::vector<const HostileCase*> SmallCases() {
  std::vector<const HostileCase*> cases;
  for (const HostileCase& c : HostileCases()) {
    if (!c.large) cases.push_back(&c);
  }
  return cases;
}

// Prints only the case's name.
void PrintTo(const HostileCase* c, std::ostream* os) { *os << c->name; }

namespace {

// Empty when the exit status is the one expected, so the caller can attach the text only on a
// mismatch.
std::string ExitBreach(const RunSeen& run, int expected, const std::string& shown) {
  if (run.exitCode == expected) return "";
  return "exit status " + std::to_string(run.exitCode) + ", not " + std::to_string(expected) + "; it printed: " +
         shown;
}

}  // namespace

std::vector<std::string> Breaches(const HostileCase& asListed, const RunSeen& run,
                                  const std::function<bool(const std::string&)>& written) {
  // A copy, so the Windows override below never changes the listed case.
  HostileCase c = asListed;
#ifdef _WIN32
  if (c.refusedOnWindows != nullptr) {
    c.expect = Expect::kRefused;
    c.message = c.refusedOnWindows;
  }
#endif
  std::vector<std::string> breaches;
  auto breach = [&](bool broken, const std::string& what) {
    if (broken) breaches.push_back(what);
  };
  // A copy, so the outputs of an accepted run can be dropped before the folder is compared.
  std::vector<std::string> after = run.after;
  switch (c.expect) {
    case Expect::kRefused:
      breach(run.exitCode != packtool::kExitError, ExitBreach(run, packtool::kExitError, run.out + run.err));
      // rfind with position 0 is a prefix test. It also catches an empty stderr, which the
      // one-line check next would let through, since npos equals 0 - 1.
      breach(run.err.rfind("packtool: ", 0) != 0, "the line does not start \"packtool: \": " + run.err);
      // Holds only when the first newline is the last character, that is, exactly one terminated
      // line.
      breach(run.err.find('\n') != run.err.size() - 1, "not exactly one line on stderr: " + run.err);
      breach(run.err.find(c.message) == std::string::npos, "the line does not say \"" + c.message + "\": " + run.err);
      break;
    case Expect::kInvalid:
      breach(run.exitCode != packtool::kExitInvalidPackage,
             ExitBreach(run, packtool::kExitInvalidPackage, run.err));
      // An invalid package is reported on stdout with a distinct exit status and nothing on
      // stderr.
      breach(!run.err.empty(), "stderr not empty: " + run.err);
      breach(run.out.find(c.message) == std::string::npos, "the report does not say \"" + c.message + "\": " + run.out);
      break;
    case Expect::kAccepted:
      breach(run.exitCode != packtool::kExitOk, ExitBreach(run, packtool::kExitOk, run.err));
      for (const std::string& output : OutputsOf(c)) {
        breach(!written(output), "the output " + output + " was not written");
        // Removes every entry that starts with the output's name, so the contents of an output
        // folder such as "unpacked" go with it, as would any name that extends the output's.
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [&](const std::string& name) { return name.rfind(output, 0) == 0; }),
                    after.end());
      }
      break;
  }
  std::string added;
  for (const std::string& name : after) {
    if (std::find(run.before.begin(), run.before.end(), name) == run.before.end()) added += " " + name;
  }
  std::string gone;
  for (const std::string& name : run.before) {
    if (std::find(after.begin(), after.end(), name) == after.end()) gone += " " + name;
  }
  // Compared as ordered lists, so `before` and `after` must be listed in the same order. A refused
  // or invalid run drops nothing, so any new file there is reported.
  breach(after != run.before, "the folder changed beyond the outputs; new:" + added + "; gone:" + gone);
  return breaches;
}

}  // namespace hostile
