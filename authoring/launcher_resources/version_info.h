// Version information: the version resource that Windows shows in a
// program's properties (product name, version, company, description,
// copyright) and that download warnings, virus scanners and software
// inventories read. Built from what an author types, encoded as Windows reads
// it, and decoded again from any program's resource.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace launcher_resources {

constexpr uint16_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr uint16_t kVersionResourceName = 1;   // VS_VERSION_INFO
// The texts of the one string table we write: US English, in UTF-16.
constexpr uint16_t kEnglishUs = 0x0409;
constexpr uint16_t kUnicodeCodePage = 1200;
// The name the file was made with, which every version information we write holds.
constexpr char kOriginalFilenameKey[] = "OriginalFilename";
// Every block states its length in 16 bits, the whole resource's too.
constexpr size_t kLargestVersionResource = 0xFFFF;
// The longest text an author may give for a field, in characters.
constexpr size_t kLongestText = 255;

// What an author gives, as typed, in UTF-8; an empty text is a field not
// given. The version is one to four whole numbers from 0 to 65535 with dots
// between them, missing ones 0.
struct VersionFields {
  std::string version;
  std::string productName;
  std::string company;
  std::string description;
  std::string copyright;

  bool Any() const;
};

enum class Field { kNone, kVersion, kProductName, kCompany, kDescription, kCopyright };

// The first field that cannot be taken, with a message of one line in the
// words both packtool and the packager show; kNone when all can.
Field CheckFields(const VersionFields& fields, std::string* error);

struct VersionString {
  std::string key;    // "ProductName"
  std::string value;  // UTF-8
};

struct VersionInfo {
  uint16_t fileVersion[4] = {};
  uint16_t productVersion[4] = {};
  uint16_t language = kEnglishUs;
  uint16_t codePage = kUnicodeCodePage;
  std::vector<VersionString> strings;  // of the first string table, in their order

  // The value of `key`, or null.
  const std::string* Find(const char* key) const;
};

// The version information of a file named `fileName` (its OriginalFilename)
// that holds the given fields; kNone, or the field that is wrong with its message.
Field MakeVersionInfo(const VersionFields& fields, const std::string& fileName, VersionInfo* info,
                      std::string* error);

// The fields again, as a form shows them: the file version as four numbers.
VersionFields FieldsOf(const VersionInfo& info);

// "1.2.0.0"
std::string VersionText(const uint16_t number[4]);

// The resource's bytes: VS_VERSIONINFO with its fixed part, one string table
// and the translation that names it.
std::vector<uint8_t> EncodeVersionResource(const VersionInfo& info);

// Reads any program's version resource; every length in it is checked
// against the bytes at hand. False with `problem` when it is damaged.
bool DecodeVersionResource(const uint8_t* bytes, size_t size, VersionInfo* info, std::string* problem);

}  // namespace launcher_resources
