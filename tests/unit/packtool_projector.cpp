// The projector told by its content: build takes a Windows program for x86
// or x64 and refuses anything else in one line naming what it is, without
// writing; a 64-bit or console program gets a note; rebase refuses a package
// whose projector is no program; show names the projector of any package,
// whatever it holds, and still shows it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include "projector_file.h"
#include "packtool_test_support.h"

namespace {

using core::Variant;
using fixture::ProgramHeaders;
using packaging::ProjectorKind;
using namespace packtool_test;
using packtool::kExitError;
using packtool::kExitInvalidPackage;
using packtool::kExitOk;

// Wine's own programs and DLLs, from Debian's libwine packages (set up by
// scripts/bootstrap.sh): real files no one here wrote.
const std::string kWine32 = "/usr/lib/i386-linux-gnu/wine/i386-windows/";
const std::string kWine64 = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/";

// The text after a quoted path in a note. It is reused after "it" in show's text report and after
// "the projector" in rebase's output.
const std::string kNote64 = " is a 64-bit program: the presentation runs on 64-bit Windows only";
const std::string kNoteConsole = " is a console program: the audience sees a console window beside the presentation";

// Takes its own copy and shortens it to length bytes. The tests use it to cut a program off inside
// its headers or sections.
Bytes Cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// An MS-DOS header whose header offset leads to `signature`.
Bytes MsDosProgram(const char* signature) {
  // Starts from the smallest program ProgramBytes makes and overwrites bytes 64 to 67, where its
  // header offset leads. The two given letters replace the PE signature and the rest are filled
  // with 'x', so "MZ" yields an MS-DOS program and "NE" a 16-bit one.
  Bytes bytes = ProgramBytes(fixture::kSmallestProgram, 1);
  bytes[64] = static_cast<uint8_t>(signature[0]);
  bytes[65] = static_cast<uint8_t>(signature[1]);
  bytes[66] = bytes[67] = 'x';
  return bytes;
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

class PacktoolProjector : public testing::Test {
 protected:
  Outcome Build(const std::string& projector) {
    return Packtool({"build", "--projector", projector, "-o", scratch_ / "out.exe"}, images_);
  }
  // Writes bytes into the scratch folder and returns the path, so a case can be written and named
  // in one expression.
  std::string Written(const Bytes& bytes, const std::string& name = "projector.exe") {
    WriteFile(scratch_ / name, bytes);
    return scratch_ / name;
  }

  ScratchFolder scratch_;
  packaging::BuiltInImages images_ = StandInImages();
};

// Real files of every kind an author may pick by mistake, and the programs
// of both machines and both subsystems that build takes.
TEST_F(PacktoolProjector, BuildTellsRealFilesByTheirContent) {
  const struct {
    const char* name;
    std::string path;
    std::string refusal;  // after the quoted path; empty: built
    std::vector<std::string> notes;
  } kCases[] = {
      {"x86 window program", kWine32 + "notepad.exe", "", {}},
      {"x86 console program", kWine32 + "where.exe", "", {kNoteConsole}},
      {"x64 window program", kWine64 + "notepad.exe", "", {kNote64}},
      {"x64 console program", kWine64 + "cmd.exe", "", {kNote64, kNoteConsole}},
      {"x86 DLL", kWine32 + "kernel32.dll", " is a DLL, not a program", {}},
      {"x64 DLL named .exe", "", " is a DLL, not a program", {}},
      {"Linux program", "/bin/true", " is a Linux program", {}},
      {"WAV song", "", " is a WAV song, not a program", {}},
      {"MIDI song", "", " is a MIDI song, not a program", {}},
      {"MP3 song", "", " is an MP3 song, not a program", {}},
      {"text", "", " is not a Windows program", {}},
      {"Windows program cut short", "", " is a damaged Windows program: a section runs past the end", {}},
  };
  // Runs parallel to kCases: index i holds the file made for case i, and an empty string where
  // kCases gives a real path. For example index 5, the x64 DLL, is a copy of kernel32.dll written
  // as kernel32.exe. A new case needs an entry at the same index here.
  const std::string generated[] = {
      "", "", "", "", "",
      Written(ReadFile(kWine64 + "kernel32.dll"), "kernel32.exe"),
      "",
      Written(EncodedSong("tone.wav"), "tone.wav"),
      Written(MidiSong(), "tune.mid"),
      Written(EncodedSong("tone.mp3"), "tone.mp3"),
      Written(ToBytes("Slides for Monday\nRun show.exe to start.\n"), "README.txt"),
      Written(Cut(ReadFile(kWine32 + "notepad.exe"), 4096), "notepad-cut.exe"),
  };
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.name);
    std::string path = c.path.empty() ? generated[i] : c.path;
    // GTEST_SKIP returns from the whole test, so one missing Wine file skips every case after it
    // as well.
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << path << " is missing: run scripts/bootstrap.sh (wine)";
    // The previous case's output is removed first. Otherwise the check that a refused build wrote
    // nothing could see a file left by an accepted one.
    remove((scratch_ / "out.exe").c_str());
    Outcome build = Build(path);
    if (!c.refusal.empty()) {
      EXPECT_EQ(build.code, kExitError);
      // A refusal is the whole of stderr: one line of the quoted path and the case's text.
      EXPECT_EQ(build.err, "packtool: " + Quote(path) + c.refusal + "\n");
      EXPECT_FALSE(FileExists(scratch_ / "out.exe"));
      continue;
    }
    ASSERT_EQ(build.code, 0) << build.err;
    std::string notes;
    for (const std::string& note : c.notes) notes += "note: " + Quote(path) + note + "\n";
    // The first output line is skipped, and the rest must be the case's notes and nothing else. A
    // 64-bit console program gives two notes, the 64-bit one first.
    EXPECT_EQ(build.out.substr(build.out.find('\n') + 1), notes);
    // A build without a song holds only the launcher, the header and the projector. A 1000-byte
    // projector, for example, gives PackageOffset(kSix) plus kPackageHeaderSize plus 1000 bytes.
    EXPECT_EQ(ReadFile(scratch_ / "out.exe").size(),
              core::PackageOffset(Variant::kSix) + core::kPackageHeaderSize + ReadFile(path).size());
  }
}

// Crafted headers, one field at a time away from a program, and the other
// kinds told by their first bytes: each named in its own words.
TEST(ProjectorCheck, TellsEachKindByItsHeaders) {
  // Builds a 4000-byte program from default headers with one field changed by change. The
  // captureless lambdas in the table convert to that function pointer.
  auto headers = [](void (*change)(ProgramHeaders*)) {
    ProgramHeaders h;
    change(&h);
    return ProgramBytes(4000, 2, h);
  };
  const struct {
    const char* name;
    Bytes bytes;
    ProjectorKind kind;
    std::string text;  // after "'p'"
  } kCases[] = {
      {"x86 program", ProgramBytes(4000, 2), ProjectorKind::kProgram, " is a Windows program for x86"},
      {"x64 program", headers([](ProgramHeaders* h) { h->machine = 0x8664, h->magic = 0x20B; }),
       ProjectorKind::kProgram, " is a Windows program for x64"},
      {"DLL", headers([](ProgramHeaders* h) { h->characteristics |= 0x2000; }), ProjectorKind::kDll,
       " is a DLL, not a program"},
      {"not marked executable", headers([](ProgramHeaders* h) { h->characteristics = 0x0100; }),
       ProjectorKind::kNotExecutable, " is a Windows image not marked executable, not a program"},
      {"ARM64 program", headers([](ProgramHeaders* h) { h->machine = 0xAA64, h->magic = 0x20B; }),
       ProjectorKind::kOtherMachine, " is a Windows program for ARM64; the launcher starts x86 and x64 programs"},
      {"unknown machine", headers([](ProgramHeaders* h) { h->machine = 0x1234; }), ProjectorKind::kOtherMachine,
       " is a Windows program for machine 0x1234; the launcher starts x86 and x64 programs"},
      {"x86 with the 64-bit optional header", headers([](ProgramHeaders* h) { h->magic = 0x20B; }),
       ProjectorKind::kDamaged, " is a damaged Windows program: a 64-bit optional header for x86"},
      {"x64 with the 32-bit optional header", headers([](ProgramHeaders* h) { h->machine = 0x8664; }),
       ProjectorKind::kDamaged, " is a damaged Windows program: a 32-bit optional header for x64"},
      {"unknown optional header", headers([](ProgramHeaders* h) { h->magic = 0x107; }), ProjectorKind::kDamaged,
       " is a damaged Windows program: unknown optional header"},
      {"EFI application", headers([](ProgramHeaders* h) { h->subsystem = 10; }), ProjectorKind::kOtherSubsystem,
       " is a Windows program for the EFI application subsystem, not one Windows starts on the desktop"},
      {"driver", headers([](ProgramHeaders* h) { h->subsystem = 1; }), ProjectorKind::kOtherSubsystem,
       " is a Windows program for the native subsystem (a driver or a boot-time program), not one Windows "
       "starts on the desktop"},
      {"headers cut in the optional header", Cut(ProgramBytes(4000, 2), 100), ProjectorKind::kDamaged,
       " is a damaged Windows program: the optional header runs past the end"},
      {"DLL cut in the optional header", Cut(headers([](ProgramHeaders* h) { h->characteristics |= 0x2000; }), 100),
       ProjectorKind::kDll, " is a DLL, not a program"},
      {"MS-DOS program", MsDosProgram("MZ"), ProjectorKind::kMsDos, " is an MS-DOS program, not a Windows program"},
      {"16-bit Windows program", MsDosProgram("NE"), ProjectorKind::kSixteenBit,
       " is a 16-bit Windows program, which 64-bit Windows cannot start"},
      {"MZ alone", ToBytes("MZ"), ProjectorKind::kOther, " is not a Windows program"},
      {"Mach-O, 64-bit", ToBytes("\xCF\xFA\xED\xFE\x07\x00\x00\x01"), ProjectorKind::kMac, " is a macOS program"},
      {"universal Mach-O", ToBytes(std::string("\xCA\xFE\xBA\xBE\0\0\0\2", 8)), ProjectorKind::kMac,
       " is a macOS program"},
      {"Java class", ToBytes(std::string("\xCA\xFE\xBA\xBE\0\0\0\x34", 8)), ProjectorKind::kOther,
       " is not a Windows program"},
      {"PNG", ToBytes("\x89PNG\r\n\x1A\n rest"), ProjectorKind::kPicture, " is a PNG picture, not a program"},
      {"icon file", ToBytes(std::string("\0\0\1\0\1\0", 6)), ProjectorKind::kPicture,
       " is an icon file, not a program"},
      {"one byte", ToBytes("M"), ProjectorKind::kOther, " is not a Windows program"},
  };
  // CheckProjectorAt succeeds for every case, even damaged and one-byte input, and the verdict
  // lies in kind. "DLL cut in the optional header" shows that a DLL flag outranks a cut optional
  // header.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    packaging::MemorySource source(c.bytes.data(), c.bytes.size());
    packaging::ProjectorCheck check;
    ASSERT_TRUE(packaging::CheckProjectorAt(&source, 0, c.bytes.size(), &check));
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(packaging::DescribeProjector("'p'", check), "'p'" + c.text);
  }
}

// The headers are read from the first 4 KiB only, however large the file.
TEST(ProjectorCheck, ReadsTheHeadersOnly) {
  // Claims to be 2 GiB long but holds only the given bytes. ReadAt counts every byte asked for,
  // even when the read fails past the real end.
  class CountingSource : public packaging::ByteSource {
   public:
    explicit CountingSource(const Bytes& bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return uint64_t{1} << 31; }
    bool ReadAt(uint64_t offset, void* out, size_t count) override {
      read += count;
      if (offset + count > bytes_.size()) return false;
      std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), count, static_cast<uint8_t*>(out));
      return true;
    }
    size_t read = 0;

   private:
    const Bytes& bytes_;
  };
  Bytes program = ProgramBytes(8192, 3);
  CountingSource source(program);
  packaging::ProjectorCheck check;
  ASSERT_TRUE(packaging::CheckProjectorAt(&source, 0, source.Size(), &check));
  EXPECT_TRUE(check.Accepted());
  // 4096 bytes in all were asked for, though the source claims 2 GiB: the headers come from one 4
  // KiB read and nothing beyond.
  EXPECT_EQ(source.read, 4096u);
}

TEST_F(PacktoolProjector, TheProjectorsRuleComesAfterItsSize) {
  Outcome empty = Build(Written({}));
  // An empty projector is refused for its size before any rule about its content is tried.
  EXPECT_EQ(empty.err, "packtool: " + Quote(scratch_ / "projector.exe") + " is empty; a projector needs at least 1 byte\n");
}

// A package of another tool's may carry anything as its projector: show
// names it and still shows the whole package; rebase refuses to move it.
class PackagedProjector : public PacktoolProjector {
 protected:
  std::string Package(const Bytes& projector, bool cut = false) {
    fixture::Package package;
    package.projector.assign(projector.begin(), projector.end());
    std::string file = fixture::BuildPackage(fixture::StandInLauncher(Variant::kSix), package);
    if (cut) file.resize(file.size() - projector.size() / 2);
    return Written(ToBytes(file), "packaged.exe");
  }
};

TEST_F(PackagedProjector, ShowNamesWhatTheProjectorIs) {
  ProgramHeaders console;
  // Subsystem 3 is the console subsystem, which earns the console note.
  console.subsystem = 3;
  ProgramHeaders x64;
  x64.machine = 0x8664;
  x64.magic = 0x20B;
  const struct {
    const char* name;
    Bytes projector;
    bool cut;
    std::string text;
    const char* kind;
  } kCases[] = {
      {"x86 program", ProgramBytes(1000, 1), false, "it is a Windows program for x86", "program"},
      {"console program", ProgramBytes(1000, 1, console), false,
       "it is a Windows program for x86; it" + kNoteConsole, "program"},
      {"x64 program", ProgramBytes(1000, 1, x64), false, "it is a Windows program for x64; it" + kNote64, "program"},
      {"Linux program", ReadFile("/bin/true"), false, "it is a Linux program; the launcher cannot start it", "linux"},
      {"text", ToBytes("not a program at all"), false, "it is not a Windows program; the launcher cannot start it",
       "other"},
      {"program cut short", ProgramBytes(1000, 1), true, "it is a Windows program for x86", "program"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string file = Package(c.projector, c.cut);
    Outcome text = Packtool({"show", file}, images_);
    // A cut package is an invalid one, yet its projector's headers are still intact, so show names
    // it as a program all the same.
    EXPECT_EQ(text.code, c.cut ? kExitInvalidPackage : kExitOk) << text.err;
    // The text report puts the projector's description after a padded label on its own line.
    EXPECT_NE(text.out.find("\n  projector           " + c.text + "\n"), std::string::npos) << text.out;
    nlohmann::json json = ParseJson(Packtool({"show", "--json", file}, images_).out);
    const nlohmann::json& projector = json["readings"][0]["projector"];
    EXPECT_EQ(projector["kind"], c.kind);
    // starts is true only for the kind "program"; the Linux program and text cases give false.
    EXPECT_EQ(projector["starts"], std::string(c.kind) == "program");
  }
}

// The header declares a 1000-byte projector, but the file ends after the header. So show must give
// no projector line, and null in JSON.
TEST_F(PackagedProjector, ShowSaysNothingOfAProjectorTheFileDoesNotHold) {
  fixture::Package package;
  package.header = fixture::HeaderOfLengths(core::kMusicNone, 1000, 0);
  package.keepLengths = true;
  package.headerOnly = true;
  Written(ToBytes(fixture::BuildPackage(fixture::StandInLauncher(Variant::kSix), package)), "packaged.exe");
  Outcome show = Packtool({"show", scratch_ / "packaged.exe"}, images_);
  EXPECT_EQ(show.code, kExitInvalidPackage);
  EXPECT_EQ(show.out.find("  projector   "), std::string::npos) << show.out;
  EXPECT_TRUE(ParseJson(Packtool({"show", "--json", scratch_ / "packaged.exe"}, images_).out)["readings"][0]
                  ["projector"].is_null());
}

TEST_F(PackagedProjector, RebaseMovesProgramsOnly) {
  std::string dll = Package(ReadFile(kWine32 + "kernel32.dll"));
  Outcome refused = Packtool({"rebase", dll, "-o", scratch_ / "rebased.exe"}, images_);
  EXPECT_EQ(refused.code, kExitError);
  // The refusal names the projector inside the package, not the package itself, and no output is
  // written.
  EXPECT_EQ(refused.err, "packtool: the projector in " + Quote(dll) + " is a DLL, not a program\n");
  EXPECT_FALSE(FileExists(scratch_ / "rebased.exe"));

  std::string x64 = Package(ReadFile(kWine64 + "notepad.exe"));
  Outcome moved = Packtool({"rebase", x64, "-o", scratch_ / "rebased.exe"}, images_);
  ASSERT_EQ(moved.code, 0) << moved.err;
  // An x64 projector is moved, and rebase repeats the 64-bit note as an indented line.
  EXPECT_NE(moved.out.find("\n  note: the projector" + kNote64 + "\n"), std::string::npos) << moved.out;
}

}  // namespace
