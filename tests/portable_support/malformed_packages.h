// The one table of malformed packages. Every row is unpacked natively with
// the launcher's own logic and checked by the package rules; the rows that
// stand for a distinct way a real run ends also run under Wine.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "package_builder.h"
#include "unpack.h"

namespace fixture {

// What a level supplies to make the files of the table.
struct Ingredients {
  std::string launcher;  // the six-icon launcher image
  std::string program;   // a projector that starts (the stand-in under Wine)
  std::string player;    // a player image
};

// How a real run of the file ends.
enum class RunEnd {
  kCannotRun,    // "Application can not be run.", work root removed, exit 0
  kReadError,    // the EReadError report, the instance folder kept, exit 1
  kRuns,         // the presentation runs, no box
  kMidiMessage,  // "Midi file can not be run.", the presentation runs
};

struct MalformedPackage {
  const char* name;
  std::string (*file)(const Ingredients& ingredients);
  launcher::UnpackOutcome unpacked;  // kRaised is always a read error here
  std::vector<std::string> written;  // files in the instance folder afterwards, sorted
  uint32_t breaches;                 // as core::CheckPackage names them
  RunEnd end;
  bool underWine;                    // the one row of its end that runs under Wine
};

const std::vector<MalformedPackage>& MalformedPackages();

}  // namespace fixture
