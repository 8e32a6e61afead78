// A folder's files as the bundle of an extension record, and the record
// written after a package's last segment. The names are checked by the
// launcher's own rules and the bundle's limits before anything is written,
// so packtool never writes a record the launcher would ignore.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "file_io.h"
#include "package_extension.h"

namespace packaging {

struct BundleInput {
  std::string name;  // in the bundle: relative, parts joined by "/"
  std::string path;  // the file it comes from
};

struct ExtensionInputs {
  uint32_t runLimit = core::kRunLimitDefault;
  std::vector<BundleInput> files;
};

// Every file below `folder`, in name order. Refused in one line: a link, a
// name the launcher refuses, two names Windows takes for one, more files or
// bytes than the bundle holds, or a folder without files.
bool CollectBundle(const std::string& folder, std::vector<BundleInput>* files, std::string* error);

struct ProgressTally;
// Writes the record: the fixed fields and directory, then each file's bytes.
// The files are read twice, once for the checksum and once to write them; a
// file that changed in between fails the write.
bool WriteExtension(const ExtensionInputs& extension, OutputFile* out, std::string* error, ProgressTally* tally);
// The record's length, for the progress of a write; 0 when it breaks the limits.
bool ExtensionLength(const ExtensionInputs& extension, uint64_t* length, std::string* error);

}  // namespace packaging
