/*
 * Builds the Windows version resource from an author's fields and reads one back from any program.
 * MakeVersionInfo checks the fields with CheckFields, then fills a VersionInfo with numbers and
 * key-sorted strings. EncodeVersionResource turns that into nested Block objects, and each block
 * writes its own header once its size is known. DecodeVersionResource walks the same tree with
 * Reader, which bounds every block by its parent's end, and FieldsOf turns the result back into
 * form fields. kTextFields ties each author field to its resource key and its message words, so
 * checking, building and reading share one list.
 */
#include "version_info.h"

#include <stdio.h>

#include <algorithm>

#include "hex_text.h"
#include "little_endian.h"
#include "pe_image.h"
#include "utf16.h"

namespace launcher_resources {
namespace {

constexpr char kFileVersionKey[] = "FileVersion";
constexpr char kProductVersionKey[] = "ProductVersion";

// The texts an author gives, with the words messages name them by.
struct TextField {
  Field field;
  const char* words;
  const char* key;
  // The VersionFields member that holds this text, reached as fields.*member.
  std::string VersionFields::*member;
};

const TextField kTextFields[] = {
    {Field::kProductName, "product name", "ProductName", &VersionFields::productName},
    {Field::kCompany, "company", "CompanyName", &VersionFields::company},
    {Field::kDescription, "description", "FileDescription", &VersionFields::description},
    {Field::kCopyright, "copyright", "LegalCopyright", &VersionFields::copyright},
};

// VS_FIXEDFILEINFO
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;    // VS_FFI_FILEFLAGSMASK
constexpr uint32_t kFileOsNtWindows32 = 0x00040004;
constexpr uint32_t kFileTypeApp = 1;         // VFT_APP
// Thirteen 32-bit words, as FixedPart writes them.
constexpr size_t kFixedSize = 52;

constexpr uint16_t kBinaryValue = 0;
constexpr uint16_t kTextValue = 1;
constexpr size_t kBlockHeaderSize = 6;  // wLength, wValueLength, wType

// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
uint64_t Align4(uint64_t value) { return (value + 3) & ~uint64_t{3}; }

// "1.2" gives 1,2,0,0. It fails on an empty text or empty part ("1..2", "1."), a fifth part, any
// character that is neither a digit nor a dot, more than five digits, or a value above 65535;
// `number` may be partly written when it fails.
bool ParseVersion(const std::string& text, uint16_t number[4]) {
  int part = 0;
  uint32_t value = 0;
  size_t digits = 0;
  // The loop runs one past the end so the end acts as a final dot and the last part is stored.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (digits == 0 || part == 4) return false;
      number[part++] = static_cast<uint16_t>(value);
      value = 0;
      digits = 0;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      // Five digits are enough for 65535, so "000001" is refused by its length although its value
      // fits. Checking at each digit keeps `value` far below overflow.
      if (++digits > 5 || value > 0xFFFF) return false;
    } else {
      return false;
    }
  }
  for (; part < 4; ++part) number[part] = 0;
  return true;
}

// Widens ASCII byte by byte. It is used only for the fixed key literals compared while decoding.
std::u16string Utf16(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

// One block of the version resource: its header, key, value and children,
// each child on a 4-byte boundary.
class Block {
 public:
  // A key read from a launcher may be any text, so it is decoded, never
  // widened byte by byte.
  Block(const std::string& key, uint16_t type) : type_(type) {
    // The header bytes are reserved here and filled only by Bytes, when the final size is known.
    bytes_.resize(kBlockHeaderSize);
    for (char16_t unit : core::Utf8ToUtf16(key)) Unit(unit);
    Unit(0);
  }

  void BinaryValue(const std::vector<uint8_t>& value) {
    // The value starts on a 4-byte boundary after the key. For "VS_VERSION_INFO", the header and
    // 16 units take 38 bytes, padded to 40, and the 52-byte fixed part then ends at 92.
    Pad();
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    // A binary value states its length in bytes.
    valueLength_ = static_cast<uint16_t>(value.size());
  }

  void TextValue(const std::u16string& text) {
    Pad();
    for (char16_t unit : text) Unit(unit);
    Unit(0);
    valueLength_ = static_cast<uint16_t>(text.size() + 1);  // in units, with the NUL
  }

  void Add(const Block& child) {
    // Each child starts on a 4-byte boundary. No padding follows the last child, so a block's
    // length ends at its last byte of content.
    Pad();
    std::vector<uint8_t> bytes = child.Bytes();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes = bytes_;
    // The header is written into a copy, so the block can keep growing. wLength includes the
    // children, for example 92 for a root holding only its fixed part.
    core::WriteLe16(&bytes[0], static_cast<uint16_t>(bytes.size()));
    core::WriteLe16(&bytes[2], valueLength_);
    core::WriteLe16(&bytes[4], type_);
    return bytes;
  }

 private:
  void Unit(char16_t unit) {
    // Each unit is written low byte first.
    bytes_.push_back(static_cast<uint8_t>(unit));
    bytes_.push_back(static_cast<uint8_t>(unit >> 8));
  }
  void Pad() { bytes_.resize(Align4(bytes_.size())); }

  uint16_t type_;
  uint16_t valueLength_ = 0;
  std::vector<uint8_t> bytes_;
};

uint32_t High(const uint16_t number[4]) { return uint32_t{number[0]} << 16 | number[1]; }
uint32_t Low(const uint16_t number[4]) { return uint32_t{number[2]} << 16 | number[3]; }

// The words of VS_FIXEDFILEINFO, in order: signature, structure version, file and product
// versions, flags mask, flags 0, OS, type, then subtype and the two date words as 0.
std::vector<uint8_t> FixedPart(const VersionInfo& info) {
  std::vector<uint8_t> fixed;
  for (uint32_t value : {kFixedSignature, kFixedStructVersion, High(info.fileVersion), Low(info.fileVersion),
                         High(info.productVersion), Low(info.productVersion), kFileFlagsMask, 0u,
                         kFileOsNtWindows32, kFileTypeApp, 0u, 0u, 0u}) {
    core::AppendLe32(&fixed, value);
  }
  return fixed;
}

// The language and then the code page, each high byte first, become hex text: 0x0409 and 1200 give
// the bytes 04 09 04 B0.
std::string TableKey(uint16_t language, uint16_t codePage) {
  const uint8_t bytes[] = {static_cast<uint8_t>(language >> 8), static_cast<uint8_t>(language),
                           static_cast<uint8_t>(codePage >> 8), static_cast<uint8_t>(codePage)};
  return core::HexText(bytes, sizeof bytes);
}

// A block as read: where its parts lie within the bytes.
struct ReadBlock {
  // Offset just past the block, bounded by the limit it was read within.
  uint64_t end = 0;
  uint16_t valueLength = 0;
  std::u16string key;
  uint64_t value = 0;     // offset of the value
  uint64_t children = 0;  // offset of the first child
};

class Reader {
 public:
  explicit Reader(const uint8_t* bytes) : bytes_(bytes) {}

  // The block at `at`, which must lie before `limit`.
  bool Read(uint64_t at, uint64_t limit, ReadBlock* block, std::string* problem) {
    // The six header bytes must lie before the limit before any of them is read.
    if (at + kBlockHeaderSize > limit) return Damaged("a block is cut short", problem);
    uint16_t length = core::ReadLe16(bytes_ + at);
    // A length under 6 could not hold its own header and would stop Children from advancing.
    if (length < kBlockHeaderSize || at + length > limit) return Damaged("a block runs past its parent", problem);
    block->end = at + length;
    block->valueLength = core::ReadLe16(bytes_ + at + 2);
    uint16_t type = core::ReadLe16(bytes_ + at + 4);
    block->key.clear();
    uint64_t p = at + kBlockHeaderSize;
    // The key runs to its NUL but never past the block's end; a key without a NUL inside the block
    // is refused below.
    for (; p + 2 <= block->end && core::ReadLe16(bytes_ + p) != 0; p += 2) {
      block->key.push_back(core::ReadLe16(bytes_ + p));
    }
    if (p + 2 > block->end) return Damaged("a key has no end", problem);
    // The value and children offsets are clamped to the block's end. A stated value length that
    // overruns the block therefore leaves it without children rather than reading past it.
    block->value = std::min(Align4(p + 2), block->end);
    // wValueLength counts 16-bit units for a text value and bytes for a binary one.
    uint64_t valueBytes = type == kTextValue ? 2ull * block->valueLength : block->valueLength;
    block->children = std::min(Align4(block->value + valueBytes), block->end);
    return true;
  }

  // The blocks inside `parent`, each read after the one before.
  bool Children(const ReadBlock& parent, std::vector<ReadBlock>* children, std::string* problem) {
    children->clear();
    // The loop stops when fewer than 6 bytes remain, so trailing padding is skipped. Each child is
    // at least 6 bytes long, so `at` always moves forward.
    for (uint64_t at = parent.children; at + kBlockHeaderSize <= parent.end;) {
      ReadBlock child;
      if (!Read(at, parent.end, &child, problem)) return false;
      children->push_back(child);
      at = Align4(child.end);
    }
    return true;
  }

  // The text of a string block, up to its NUL: its stated length is often
  // counted in bytes instead of units, so only the NUL is trusted.
  std::u16string Text(const ReadBlock& block) const {
    std::u16string text;
    for (uint64_t p = block.value; p + 2 <= block.end && core::ReadLe16(bytes_ + p) != 0; p += 2) {
      text.push_back(core::ReadLe16(bytes_ + p));
    }
    return text;
  }

  uint32_t U32(uint64_t at) const { return core::ReadLe32(bytes_ + at); }

 private:
  // Fills `problem` and returns false, so that callers can write `return Damaged(...)`.
  static bool Damaged(const char* what, std::string* problem) {
    *problem = std::string("its version information is damaged: ") + what;
    return false;
  }

  const uint8_t* bytes_;
};

// Accepts eight hex digits in either case: "040904B0" gives language 0x0409 and code page 0x04B0.
// Any other length or character returns false and leaves both outputs as they were.
bool HexKey(const std::u16string& key, uint16_t* language, uint16_t* codePage) {
  if (key.size() != 8) return false;
  uint32_t value = 0;
  for (char16_t c : key) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *language = static_cast<uint16_t>(value >> 16);
  *codePage = static_cast<uint16_t>(value);
  return true;
}

void ReadFixedPart(const Reader& reader, const ReadBlock& root, VersionInfo* info) {
  // A fixed part that is missing, short or wrongly signed leaves both versions at zero instead of
  // failing the decode.
  if (root.valueLength < kFixedSize || root.value + kFixedSize > root.end) return;
  if (reader.U32(root.value) != kFixedSignature) return;
  // Offsets 8 to 20 follow the signature and structure version: file version high, low, then
  // product version high, low.
  uint32_t words[4] = {reader.U32(root.value + 8), reader.U32(root.value + 12), reader.U32(root.value + 16),
                       reader.U32(root.value + 20)};
  uint16_t* targets[2] = {info->fileVersion, info->productVersion};
  for (int i = 0; i < 2; ++i) {
    targets[i][0] = static_cast<uint16_t>(words[2 * i] >> 16);
    targets[i][1] = static_cast<uint16_t>(words[2 * i]);
    targets[i][2] = static_cast<uint16_t>(words[2 * i + 1] >> 16);
    targets[i][3] = static_cast<uint16_t>(words[2 * i + 1]);
  }
}

}  // namespace

bool VersionFields::Any() const {
  return !version.empty() || !productName.empty() || !company.empty() || !description.empty() || !copyright.empty();
}

const std::string* VersionInfo::Find(const char* key) const {
  for (const VersionString& s : strings) {
    if (s.key == key) return &s.value;
  }
  return nullptr;
}

// Whether well-formed `utf8` holds a control character, and the first one.
bool FindControlCharacter(const std::string& utf8, uint32_t* found) {
  // Returns false at the first malformed sequence, so callers must check validity first, as
  // CheckFields does.
  for (size_t at = 0; at < utf8.size();) {
    size_t length = core::DecodeUtf8(utf8.data() + at, utf8.size() - at, found);
    if (length == 0) return false;
    if (core::IsControlCharacter(*found)) return true;
    at += length;
  }
  return false;
}

std::string CodePointName(uint32_t codePoint) {
  char name[12];
  // A tab gives "U+0009". Twelve bytes hold "U+", up to eight hex digits and the NUL.
  snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

// The version is checked first, then each text in kTextFields order, each for UTF-8, control
// characters and then length. The first failure fills `error` and names its field, so only one
// message is given at a time.
Field CheckFields(const VersionFields& fields, std::string* error) {
  uint16_t number[4];
  if (!fields.version.empty() && !ParseVersion(fields.version, number)) {
    *error = "the version '" + fields.version +
             "' is not one to four whole numbers from 0 to 65535 with dots between them, such as 1.2.0.0";
    return Field::kVersion;
  }
  for (const TextField& text : kTextFields) {
    core::Utf8Reading reading;
    core::Utf8ToUtf16(fields.*text.member, &reading);
    if (!reading.valid) {
      *error = std::string("the ") + text.words + " is not valid UTF-8";
      return text.field;
    }
    // Windows shows each text on one line, a line break in a copyright too;
    // a control character there shows as nothing, a box, or reorders the line.
    uint32_t control = 0;
    if (FindControlCharacter(fields.*text.member, &control)) {
      *error = std::string("the ") + text.words + " has the control character " + CodePointName(control) +
               "; only visible characters and spaces fit";
      return text.field;
    }
    if (reading.characters > kLongestText) {
      *error = std::string("the ") + text.words + " has " + std::to_string(reading.characters) + " characters; at most " +
               std::to_string(kLongestText) + " fit";
      return text.field;
    }
  }
  return Field::kNone;
}

Field MakeVersionInfo(const VersionFields& fields, const std::string& fileName, VersionInfo* info,
                      std::string* error) {
  *info = VersionInfo();
  // `info` is already reset, so on failure the caller holds an empty VersionInfo beside the
  // message.
  Field wrong = CheckFields(fields, error);
  if (wrong != Field::kNone) return wrong;
  if (!fields.version.empty()) {
    // This cannot fail, as CheckFields has parsed the text. The file and product versions always
    // come out equal.
    ParseVersion(fields.version, info->fileVersion);
    std::copy(info->fileVersion, info->fileVersion + 4, info->productVersion);
    info->strings.push_back({kFileVersionKey, VersionText(info->fileVersion)});
    info->strings.push_back({kProductVersionKey, VersionText(info->productVersion)});
  }
  for (const TextField& text : kTextFields) {
    // Empty fields are left out of the table.
    if (!(fields.*text.member).empty()) info->strings.push_back({text.key, fields.*text.member});
  }
  // A name that is no UTF-8 (possible on POSIX) keeps its readable part.
  info->strings.push_back({kOriginalFilenameKey, core::Utf16ToUtf8(core::Utf8ToUtf16(fileName))});
  // In the order of the key, as resource compilers' templates list them.
  std::sort(info->strings.begin(), info->strings.end(),
            [](const VersionString& a, const VersionString& b) { return a.key < b.key; });
  return Field::kNone;
}

VersionFields FieldsOf(const VersionInfo& info) {
  VersionFields fields;
  bool anyNumber = info.fileVersion[0] || info.fileVersion[1] || info.fileVersion[2] || info.fileVersion[3];
  // The text comes from the fixed numbers, not the string. All-zero numbers with no FileVersion
  // string give an empty version, the same as one not given.
  if (anyNumber || info.Find(kFileVersionKey) != nullptr) fields.version = VersionText(info.fileVersion);
  for (const TextField& text : kTextFields) {
    const std::string* value = info.Find(text.key);
    // Keys outside kTextFields, such as OriginalFilename, are not returned.
    if (value != nullptr) fields.*text.member = *value;
  }
  return fields;
}

std::string VersionText(const uint16_t number[4]) {
  return std::to_string(number[0]) + "." + std::to_string(number[1]) + "." + std::to_string(number[2]) + "." +
         std::to_string(number[3]);
}

std::vector<uint8_t> EncodeVersionResource(const VersionInfo& info) {
  // The tree is built from the inside out: Add copies a child's bytes, so each child must be
  // complete before it is added.
  Block table(TableKey(info.language, info.codePage), kTextValue);
  for (const VersionString& s : info.strings) {
    Block text(s.key, kTextValue);
    text.TextValue(core::Utf8ToUtf16(s.value));
    table.Add(text);
  }
  // StringFileInfo and VarFileInfo carry no value, only children.
  Block strings("StringFileInfo", kTextValue);
  strings.Add(table);
  Block translation("Translation", kBinaryValue);
  // Translation holds the same language and code page as the table key, as two little-endian
  // 16-bit values.
  std::vector<uint8_t> pair = {static_cast<uint8_t>(info.language), static_cast<uint8_t>(info.language >> 8),
                               static_cast<uint8_t>(info.codePage), static_cast<uint8_t>(info.codePage >> 8)};
  translation.BinaryValue(pair);
  Block variables("VarFileInfo", kTextValue);
  variables.Add(translation);
  Block root("VS_VERSION_INFO", kBinaryValue);
  // The fixed part goes in before any child, so it sits at the root's value offset, where
  // ReadFixedPart looks for it.
  root.BinaryValue(FixedPart(info));
  root.Add(strings);
  root.Add(variables);
  return root.Bytes();
}

bool DecodeVersionResource(const uint8_t* bytes, size_t size, VersionInfo* info, std::string* problem) {
  *info = VersionInfo();
  Reader reader(bytes);
  ReadBlock root;
  // The whole buffer is the root's limit.
  if (!reader.Read(0, size, &root, problem)) return false;
  if (root.key != Utf16("VS_VERSION_INFO")) {
    *problem = "its version information does not start with VS_VERSION_INFO";
    return false;
  }
  ReadFixedPart(reader, root, info);
  std::vector<ReadBlock> sections;
  if (!reader.Children(root, &sections, problem)) return false;
  bool tableRead = false;
  for (const ReadBlock& section : sections) {
    std::vector<ReadBlock> children;
    if (!reader.Children(section, &children, problem)) return false;
    // Only the first table of the first StringFileInfo that has one is read; any later tables are
    // skipped.
    if (section.key == Utf16("StringFileInfo") && !children.empty() && !tableRead) {
      tableRead = true;
      // When the key is not eight hex digits, the language and code page keep the values they
      // already had.
      HexKey(children[0].key, &info->language, &info->codePage);
      std::vector<ReadBlock> strings;
      if (!reader.Children(children[0], &strings, problem)) return false;
      for (const ReadBlock& s : strings) info->strings.push_back({core::Utf16ToUtf8(s.key), core::Utf16ToUtf8(reader.Text(s))});
    } else if (section.key == Utf16("VarFileInfo") && !tableRead && !children.empty() &&
               children[0].key == Utf16("Translation") && children[0].value + 4 <= children[0].end) {
      // Translation is used only while no table has been read. A table read later overwrites it
      // when its key parses, and one read earlier makes it ignored.
      uint32_t pair = reader.U32(children[0].value);
      info->language = static_cast<uint16_t>(pair);
      info->codePage = static_cast<uint16_t>(pair >> 16);
    }
  }
  return true;
}

}  // namespace launcher_resources
