// What the packtool tests share: a scratch folder, files of known bytes,
// stand-ins for the launcher and player images, and packtool run in-process.
#pragma once
#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "package_builder.h"
#include "package_layout.h"
#include "package_reader.h"
#include "packtool.h"

namespace packtool_test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

Bytes ToBytes(const std::string& text);
// Deterministic bytes that differ from one `seed` to the next.
Bytes Pattern(size_t size, uint8_t seed);
// fixture::Program's bytes: a Windows program as packtool tells one, for a
// projector that is not run.
Bytes ProgramBytes(size_t size, uint8_t seed, const fixture::ProgramHeaders& headers = {});
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
// A byte reader over `context`, a Bytes, for the readers that take one.
uint32_t ReadBytesOf(void* context, uint64_t offset, void* out, uint32_t count);
bool FileExists(const std::string& path);
// Names in a folder (recursively, as relative paths), sorted.
std::vector<std::string> ListFolder(const std::string& path);

// The package builder's stand-in images; the tests never depend on the
// Windows build.
Bytes StandInLauncher(core::Variant variant);
Bytes StandInPlayer(core::SongFormat format = core::SongFormat::kMidi);
// Both stand-in launchers and a stand-in player for each song format, as
// the images built into the tool. They live as long as the program.
packaging::BuiltInImages StandInImages();

// The two launchers of the Windows build, for tests run on each.
struct VariantCase {
  const char* name;
  core::Variant variant;
  const char* file;  // in the Windows build's bin folder
};
extern const VariantCase kVariants[2];
void PrintTo(const VariantCase& c, std::ostream* os);

// A real MIDI file (midiwrite's test song), and the songs real encoders made
// before the tests (tests/portable_support/make-songs.sh): "tone.wav", "tagged.mp3"...
Bytes MidiSong();
Bytes EncodedSong(const std::string& name);

struct Outcome {
  int code;
  std::string out;
  std::string err;
};
Outcome Packtool(const std::vector<std::string>& args, const packaging::BuiltInImages& images = {});

// Header of a package file at the offset of `variant`.
core::PackageHeader HeaderAt(const Bytes& file, core::Variant variant);

// A `show --json` report, parsed; a null value when the text is no JSON.
nlohmann::json ParseJson(const std::string& text);
// The breach ids of a `show --json` report, one list per reading.
std::vector<std::vector<std::string>> BreachIds(const std::string& json);

}  // namespace packtool_test
