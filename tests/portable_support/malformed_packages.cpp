#include "malformed_packages.h"

namespace fixture {
namespace {

using launcher::kRaised;
using launcher::kRefused;
using launcher::kUnpacked;

const size_t P = core::PackageOffset(Variant::kSix);
const size_t H = core::kPackageHeaderSize;
const size_t M = core::kPlayerImageSize;

constexpr uint32_t kNoHeader = core::kBreachNoHeader;
constexpr uint32_t kZeroProjector = core::kBreachZeroProjector;
constexpr uint32_t kProjectorCut = core::kBreachProjectorCut;
constexpr uint32_t kZeroSong = core::kBreachZeroSong;
constexpr uint32_t kSongCut = core::kBreachSongCut;
constexpr uint32_t kPlayerCut = core::kBreachPlayerCut;
constexpr uint32_t kNoNul = core::kBreachTitleWithoutNul;
constexpr uint32_t kProjectorTooLong = core::kBreachProjectorTooLong;
constexpr uint32_t kSongTooLong = core::kBreachSongTooLong;
constexpr uint32_t kAllCut = kProjectorCut | kSongCut | kPlayerCut;

// Music mode 1, a projector of 1000 bytes that is no program, a song of 500.
Package Unrunnable(const Ingredients& with) {
  Package package;
  package.header.musicMode = 1;
  package.projector = Bytes(1000, 21);
  package.song = Bytes(500, 22);
  package.player = with.player;
  return package;
}

// A projector that starts, titled, with a song of 500 bytes in music mode 1.
Package Musical(const Ingredients& with) {
  Package package;
  package.header.musicMode = 1;
  package.projector = with.program;
  package.song = Bytes(500, 23);
  package.player = with.player;
  SetTitle(&package, "Malformed");
  return package;
}

Package Silent(const Ingredients& with) {
  Package package;
  package.projector = with.program;
  SetTitle(&package, "Malformed");
  return package;
}

std::string Cut(const Ingredients& with, size_t length) {
  return BuildPackage(with.launcher, Unrunnable(with)).substr(0, length);
}

std::string WithLengths(const Ingredients& with, Package package, uint32_t projector, uint32_t song) {
  package.keepLengths = true;
  package.header.projectorLength = projector;
  package.header.songLength = song;
  return BuildPackage(with.launcher, package);
}

uint32_t ProgramLength(const Ingredients& with) { return static_cast<uint32_t>(with.program.size()); }

const std::vector<std::string> kNothing = {};
const std::vector<std::string> kProjector = {"projector.exe"};
const std::vector<std::string> kSongAndProjector = {"Midi.mid", "projector.exe"};
const std::vector<std::string> kAllFiles = {"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"};

}  // namespace

const std::vector<MalformedPackage>& MalformedPackages() {
  using I = const Ingredients&;
  static const std::vector<MalformedPackage> kRows = {
      // The file ends early.
      {"launcher with nothing appended", [](I w) { return w.launcher; }, kRefused, kNothing,
       kNoHeader | kZeroProjector | kProjectorCut, RunEnd::kCannotRun, false},
      {"header cut after its first byte", [](I w) { return Cut(w, P + 1); }, kRefused, kNothing,
       kNoHeader | kZeroProjector | kZeroSong | kAllCut, RunEnd::kCannotRun, false},
      {"header cut inside the projector length: its high bytes read as 0",
       [](I w) { return WithLengths(w, Unrunnable(w), 0x01000000, 500).substr(0, P + 3); }, kRefused, kNothing,
       kNoHeader | kZeroProjector | kZeroSong | kAllCut, RunEnd::kCannotRun, false},
      {"header cut after the lengths", [](I w) { return Cut(w, P + 9); }, kRaised, kNothing, kNoHeader | kAllCut,
       RunEnd::kReadError, false},
      {"header one byte short", [](I w) { return Cut(w, P + H - 1); }, kRaised, kNothing, kNoHeader | kAllCut,
       RunEnd::kReadError, false},
      {"nothing after the header", [](I w) { return Cut(w, P + H); }, kRaised, kNothing, kAllCut,
       RunEnd::kReadError, false},
      {"projector one byte short", [](I w) { return Cut(w, P + H + 999); }, kRaised, kNothing, kAllCut,
       RunEnd::kReadError, false},
      {"cut at the end of the projector", [](I w) { return Cut(w, P + H + 1000); }, kRaised, kProjector,
       kSongCut | kPlayerCut, RunEnd::kReadError, false},
      {"song one byte short", [](I w) { return Cut(w, P + H + 1499); }, kRaised, kProjector,
       kSongCut | kPlayerCut, RunEnd::kReadError, false},
      {"cut at the end of the song", [](I w) { return Cut(w, P + H + 1500); }, kRaised, kSongAndProjector,
       kPlayerCut, RunEnd::kReadError, true},
      {"player one byte short", [](I w) { return Cut(w, P + H + 1500 + M - 1); }, kRaised, kSongAndProjector,
       kPlayerCut, RunEnd::kReadError, false},
      {"random bytes after a valid header",
       [](I w) {
         Package package = Unrunnable(w);
         package.headerOnly = true;
         return BuildPackage(w.launcher, package) + Bytes(600, 26);
       },
       kRaised, kNothing, kAllCut, RunEnd::kReadError, false},
      {"random header: music, huge lengths", [](I w) { return w.launcher + "\x05" + Bytes(4000, 25); }, kRaised,
       kNothing, kAllCut | kSongTooLong, RunEnd::kReadError, false},

      // The header's lengths do not fit the segments.
      {"projector length 0", [](I w) { return WithLengths(w, Unrunnable(w), 0, 500); }, kRefused, kNothing,
       kZeroProjector, RunEnd::kCannotRun, true},
      {"projector length 0 without music",
       [](I w) {
         Package package = Unrunnable(w);
         package.header.musicMode = 0;
         return WithLengths(w, package, 0, 500);
       },
       kRefused, kNothing, kZeroProjector, RunEnd::kCannotRun, false},
      {"projector length 1: the projector is no program", [](I w) { return WithLengths(w, Unrunnable(w), 1, 500); },
       kUnpacked, kAllFiles, 0, RunEnd::kCannotRun, false},
      {"projector length 0x7FFFFFFF", [](I w) { return WithLengths(w, Unrunnable(w), 0x7FFFFFFF, 500); }, kRaised,
       kNothing, kAllCut, RunEnd::kReadError, false},
      {"projector length 0x80000000", [](I w) { return WithLengths(w, Unrunnable(w), 0x80000000u, 500); }, kRaised,
       kNothing, kAllCut | kProjectorTooLong, RunEnd::kReadError, false},
      {"projector length 0xFFFFFFFF", [](I w) { return WithLengths(w, Unrunnable(w), 0xFFFFFFFFu, 500); }, kRaised,
       kNothing, kAllCut | kProjectorTooLong, RunEnd::kReadError, false},
      {"projector length 0xFFFFFFFF without music",
       [](I w) {
         Package package = Unrunnable(w);
         package.header.musicMode = 0;
         return WithLengths(w, package, 0xFFFFFFFFu, 500);
       },
       kRaised, kNothing, kProjectorCut | kProjectorTooLong, RunEnd::kReadError, false},
      {"song length 0", [](I w) { return WithLengths(w, Musical(w), ProgramLength(w), 0); }, kRefused, kNothing,
       kZeroSong, RunEnd::kCannotRun, false},
      {"song length 1: the player image is misplaced",
       [](I w) { return WithLengths(w, Musical(w), ProgramLength(w), 1); }, kUnpacked, kAllFiles, 0,
       RunEnd::kMidiMessage, false},
      {"song length 0x7FFFFFFF", [](I w) { return WithLengths(w, Musical(w), ProgramLength(w), 0x7FFFFFFF); },
       kRaised, kProjector, kSongCut | kPlayerCut, RunEnd::kReadError, false},
      {"song length 0x80000000", [](I w) { return WithLengths(w, Musical(w), ProgramLength(w), 0x80000000u); },
       kRaised, kProjector, kSongCut | kPlayerCut | kSongTooLong, RunEnd::kReadError, false},
      {"song length 0xFFFFFFFF", [](I w) { return WithLengths(w, Musical(w), ProgramLength(w), 0xFFFFFFFFu); },
       kRaised, kProjector, kSongCut | kPlayerCut | kSongTooLong, RunEnd::kReadError, false},
      {"song length 0xFFFFFFFF without music",
       [](I w) { return WithLengths(w, Silent(w), ProgramLength(w), 0xFFFFFFFFu); }, kUnpacked, kProjector, 0,
       RunEnd::kRuns, false},

      // The rest of the package is whole.
      {"title without NUL",
       [](I w) {
         Package package = Silent(w);
         for (char& c : package.header.title) c = 'T';
         return BuildPackage(w.launcher, package);
       },
       kUnpacked, kProjector, kNoNul, RunEnd::kRuns, true},
      {"player image that is no program",
       [](I w) {
         Package package = Musical(w);
         package.player = Bytes(M, 24);
         return BuildPackage(w.launcher, package);
       },
       kUnpacked, kAllFiles, 0, RunEnd::kMidiMessage, true},
  };
  return kRows;
}

}  // namespace fixture
