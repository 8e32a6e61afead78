// hostile_files FOLDER [--large]: writes the hostile inputs into FOLDER, and
// FOLDER/cases.txt with one case a line, fields separated by tabs: name,
// expected end (refused, invalid, accepted), the text expected ("-": none), then the
// arguments of packtool with "@" standing for FOLDER's path and a separator.
// --large also writes the inputs of tens of MiB and lists their cases.
//
// hostile_files --fuzz-seeds FOLDER: writes small files of the same kinds as
// seeds of the fuzz target (tests/fuzz), each after the frame byte 0 that
// has the target read it as a whole file and as an --icon file.
#include <stdio.h>
#include <string.h>

#include <string>

#include "hostile_inputs.h"

namespace {

bool WriteAll(const std::string& path, const void* data, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && written;
}

const char* ExpectName(hostile::Expect expect) {
  switch (expect) {
    case hostile::Expect::kRefused: return "refused";
    case hostile::Expect::kInvalid: return "invalid";
    case hostile::Expect::kAccepted: break;
  }
  return "accepted";
}

// Small enough for the fuzzer to change quickly, each reaching the resource
// walk, the icon group or the PNG chunks.
int WriteFuzzSeeds(const std::string& folder) {
  using namespace hostile;
  hostile::PngShape split;
  split.emptyIdatBetween = true;
  split.idatChunks = 4;
  hostile::PngShape idatFirst;
  idatFirst.emptyIdatFirst = true;
  hostile::ProgramShape relocated;
  relocated.relocations = true;
  hostile::ProgramShape misplaced = relocated;
  misplaced.resourcesMisplacedBy = 8;
  hostile::ProgramShape page = relocated;
  page.fileAlignment = 0x1000;
  hostile::ProgramShape low = relocated;
  low.sectionAlignment = 0x200;
  hostile::ProgramShape huge;
  huge.sectionAlignment = 0x80000000u;
  const struct {
    const char* name;
    Bytes bytes;
  } kSeeds[] = {
      {"program-icon-group", LauncherOfManyIcons(3, 16, 0)},
      {"program-shared-named-entries", NameBomb(4, 20, 0)},
      {"program-group-naming-one-icon-often", LauncherRepeatingIcon(8, 4096)},
      {"program-icons-sharing-bytes", LauncherSharingIcons(8192)},
      {"program-icon-lookup", IconLookup(300, 20)},
      {"program-many-sections", SectionBomb(200, 3)},
      {"program-resources-sharing-data", SharedDataBomb(3, 4096)},
      {"png-idat-split-with-empty-chunks", Png(8, 8, ZlibZeros(8 * 33), split)},
      {"png-empty-idat-before-ihdr", BlackPng(64, 64, idatFirst)},
      {"png-data-longer-than-the-picture", Png(8, 8, ZlibZeros(1 << 20))},
      {"ico-naming-one-png-300-times", IcoRepeating(BlackPng(16, 16), 300)},
      {"ico-pixels-past-the-budget", IcoRepeating(BlackPng(1024, 1024), 17)},
      // Launchers whose relocations a rewrite moves: on the alignments they
      // declare, off them, and on one that overflows the image's size.
      {"launcher-stamped-with-relocations", StampedLauncher(relocated, kResourceAddress, 8192)},
      {"launcher-resources-off-the-file-alignment", StampedLauncher(misplaced, kResourceAddress, 8192)},
      {"launcher-on-4k-alignments", StampedLauncher(page, kResourceAddress, 16384)},
      {"launcher-of-low-alignment", StampedLauncher(low, 0x200, 8192)},
      {"launcher-section-alignment-2g", StampedLauncher(huge, 0x80000000u, 8192)},
  };
  for (const auto& seed : kSeeds) {
    Bytes framed = {0};
    framed.insert(framed.end(), seed.bytes.begin(), seed.bytes.end());
    if (!WriteAll(folder + "/" + seed.name, framed.data(), framed.size())) {
      fprintf(stderr, "hostile_files: cannot write %s/%s\n", folder.c_str(), seed.name);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--fuzz-seeds") == 0) return WriteFuzzSeeds(argv[2]);
  if (argc < 2 || (argc == 3 && strcmp(argv[2], "--large") != 0) || argc > 3) {
    fprintf(stderr, "usage: hostile_files FOLDER [--large] | hostile_files --fuzz-seeds FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  bool large = argc == 3;
  for (const hostile::HostileFile& file : hostile::HostileFiles()) {
    if (file.large && !large) continue;
    hostile::Bytes bytes = file.make();
    if (!WriteAll(folder + "/" + file.name, bytes.data(), bytes.size())) {
      fprintf(stderr, "hostile_files: cannot write %s/%s\n", folder.c_str(), file.name);
      return 1;
    }
  }
  std::string list;
  for (const hostile::HostileCase& c : hostile::HostileCases()) {
    if (c.large && !large) continue;
    list += std::string(c.name) + "\t" + ExpectName(c.expect) + "\t" + (c.message.empty() ? "-" : c.message);
    for (const std::string& arg : c.args) list += "\t" + arg;
    list += "\n";
  }
  if (!WriteAll(folder + "/cases.txt", list.data(), list.size())) {
    fprintf(stderr, "hostile_files: cannot write %s/cases.txt\n", folder.c_str());
    return 1;
  }
  return 0;
}
