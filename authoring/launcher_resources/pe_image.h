// The headers of a Windows PE image that a rewrite of its resources needs:
// the alignments, the data directories, the section table and the place of
// every field it changes, and the image checksum. Offsets and sizes are
// checked against the bytes at hand, so any byte string can be given.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace launcher_resources {

constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSecurityDirectory = 4;  // a file offset, not an address
constexpr uint32_t kRelocationDirectory = 5;

struct DataDirectory {
  uint32_t address = 0;
  uint32_t size = 0;
};

struct PeSection {
  uint64_t headerOffset = 0;  // of its 40-byte entry in the section table
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;
};

struct PeImage {
  uint64_t optionalHeader = 0;  // file offset
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint64_t directoryTable = 0;  // file offset of the first data directory
  std::vector<DataDirectory> directories;
  std::vector<PeSection> sections;  // in the section table's order

  DataDirectory Directory(uint32_t index) const {
    return index < directories.size() ? directories[index] : DataDirectory();
  }
  uint64_t DirectoryOffset(uint32_t index) const { return directoryTable + 8ull * index; }
  uint64_t SizeOfInitializedDataOffset() const { return optionalHeader + 8; }
  uint64_t SizeOfImageOffset() const { return optionalHeader + 56; }
  uint64_t ChecksumOffset() const { return optionalHeader + 64; }
  // The section whose addresses hold `address`, or null.
  const PeSection* SectionAt(uint32_t address) const;
};

// Section entry fields, from the start of an entry.
constexpr uint32_t kSectionVirtualSize = 8;
constexpr uint32_t kSectionVirtualAddress = 12;
constexpr uint32_t kSectionRawSize = 16;
constexpr uint32_t kSectionRawOffset = 20;

// False when `bytes` start with no PE image whose headers and sections lie
// within them; `problem` then says why.
bool ReadPeImage(const uint8_t* bytes, size_t size, PeImage* image, std::string* problem);

// The PE checksum, summed as bytes go by, so that a file of any length can be
// summed while it is written. Its own CheckSum field must be given as zeros.
class RunningChecksum {
 public:
  void Add(const uint8_t* bytes, size_t count);
  uint32_t Value() const;

 private:
  uint64_t sum_ = 0;
  uint64_t length_ = 0;
  bool odd_ = false;  // a byte is waiting for the high half of its word
};

// The checksum of a whole image, with its own CheckSum field counted as zero.
uint32_t ImageChecksum(const uint8_t* bytes, size_t count, uint64_t checksumOffset);

uint16_t ReadLe16(const uint8_t* p);
uint32_t ReadLe32(const uint8_t* p);
void WriteLe16(uint8_t* p, uint16_t value);
void WriteLe32(uint8_t* p, uint32_t value);

}  // namespace launcher_resources
