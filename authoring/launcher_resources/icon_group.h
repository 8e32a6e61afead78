// Icon groups in a PE image: the group directory and the icon images it
// names, with the place of each image's bytes in the file.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "pe_resources.h"

namespace launcher_resources {

// One entry of a group directory (GRPICONDIRENTRY) and the image it names.
struct GroupEntry {
  uint8_t width = 0;  // 0 stands for 256
  uint8_t height = 0;
  uint8_t colorCount = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t bytesInRes = 0;
  uint16_t iconId = 0;
  uint64_t fileOffset = 0;  // of the icon image
  uint32_t size = 0;        // of the icon image
};

constexpr size_t kIcoHeaderSize = 6;      // ICONDIR and GRPICONDIR
constexpr size_t kIcoEntrySize = 16;      // ICONDIRENTRY
constexpr size_t kGroupEntrySize = 14;    // GRPICONDIRENTRY

// Images read from one icon group or .ico file at most. Windows' shell DLLs
// have groups of 10 to 15 images, and an .ico with every size from 16 to 256
// pixels at every depth holds about 40; the directory's count field allows
// 65535, each image to be decoded and kept.
constexpr size_t kMostImages = 256;

// Fails for a group of more than kMostImages entries and for one whose entry
// names a missing icon.
bool ReadIconGroup(const uint8_t* bytes, size_t size, const std::vector<Resource>& resources, const Resource& group,
                   std::vector<GroupEntry>* entries, std::string* problem);

// The first icon group, or the one with this name; null when there is none.
const Resource* FindIconGroup(const std::vector<Resource>& resources, const char* name);

// The group as an .ico file: its entries in order, each with its image's
// bytes. Its length is IcoFileLength(entries).
uint64_t IcoFileLength(const std::vector<GroupEntry>& entries);
std::vector<uint8_t> GroupAsIcoFile(const uint8_t* bytes, const std::vector<GroupEntry>& entries);

}  // namespace launcher_resources
