/*
 * Tells what a projector is from its content. CheckProjectorAt reads at most kPeHeaderBytes and
 * gives them to ReadPeHeaders; headers it takes go to TellPeImage, anything else to TellOtherFile,
 * and either fills one ProjectorCheck with a kind, the machine, the subsystem and a detail.
 * DescribeProjector, ProjectorKindId and ProjectorNotes turn a check into messages and
 * identifiers. ReadProjector checks the projector segment of a package reading, and
 * CheckProjectorFile checks a whole file an author gives, failing for anything but a program.
 */
#include "projector_file.h"

#include <stdio.h>
#include <string.h>

#include "file_io.h"
#include "icon_picture.h"
#include "package_reader.h"
#include "song_file.h"

namespace packaging {
namespace {

using launcher_resources::PeStart;

// A header value and the text shown for it. Lookup is linear and the first match wins, so two
// values may share a name (the two ARM entries), but a repeated value would hide its later entry.
struct Named {
  uint16_t value;
  const char* name;
};

// Only the x86 and x64 entries are machines the launcher starts; the rest only name what a refused
// program was built for.
const Named kMachines[] = {{launcher_resources::kMachineX86, "x86"}, {launcher_resources::kMachineX64, "x64"},     {0x01C0, "ARM"},     {0x01C4, "ARM"},
                           {0xAA64, "ARM64"},    {0xA641, "ARM64EC"}, {0x0200, "Itanium"}, {0x0166, "MIPS"},
                           {0x01F0, "PowerPC"},  {0x5032, "RISC-V"},  {0x5064, "RISC-V"},  {0x0EBC, "EFI byte code"}};

// Subsystems Windows does not start as a desktop program.
const Named kSubsystems[] = {{1, "native subsystem (a driver or a boot-time program)"},
                             {5, "OS/2 console subsystem"},
                             {7, "POSIX subsystem"},
                             {9, "Windows CE subsystem"},
                             {10, "EFI application subsystem"},
                             {11, "EFI boot driver subsystem"},
                             {12, "EFI run-time driver subsystem"},
                             {13, "EFI ROM subsystem"},
                             {14, "Xbox subsystem"},
                             {16, "Windows boot application subsystem"}};

// Linear search. On a miss it prints the prefix and the value as four upper-case hex digits:
// "machine" and 0x1234 give "machine 0x1234". snprintf cuts text that would not fit in the 48
// bytes rather than writing past them.
std::string NameOf(const Named* table, size_t count, uint16_t value, const char* unknown) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].value == value) return table[i].name;
  }
  char text[48];
  snprintf(text, sizeof text, "%s 0x%04X", unknown, value);
  return text;
}

// The processors whose programs the launcher starts.
bool LauncherStarts(uint16_t machine) {
  return machine == launcher_resources::kMachineX86 || machine == launcher_resources::kMachineX64;
}

// The GUI and console subsystems are not in the table, so any value outside it, such as 0, comes
// out as "subsystem 0x0000".
std::string SubsystemName(uint16_t subsystem) {
  return NameOf(kSubsystems, sizeof kSubsystems / sizeof kSubsystems[0], subsystem, "subsystem");
}

// False when fewer than `length` bytes were read, so a file shorter than a magic never matches it.
bool StartsWith(const uint8_t* bytes, size_t count, const char* magic, size_t length) {
  return count >= length && memcmp(bytes, magic, length) == 0;
}

// The four byte orders and widths of a Mach-O header, and a universal
// binary's, whose few architectures tell it from a Java class of the same magic.
bool IsMachO(const uint8_t* bytes, size_t count) {
  static const char* const kMagics[] = {"\xFE\xED\xFA\xCE", "\xFE\xED\xFA\xCF", "\xCE\xFA\xED\xFE", "\xCF\xFA\xED\xFE"};
  for (const char* magic : kMagics) {
    if (StartsWith(bytes, count, magic, 4)) return true;
  }
  // The universal header's architecture count is read big-endian from bytes 4 to 7: 00 00 00 02
  // gives 2, below the limit, so the file counts as Mach-O. A count of 20 or more is taken as
  // another kind of file.
  constexpr uint32_t kMostArchitectures = 20;
  return StartsWith(bytes, count, "\xCA\xFE\xBA\xBE", 4) && count >= 8 &&
         (uint32_t{bytes[4]} << 24 | uint32_t{bytes[5]} << 16 | uint32_t{bytes[6]} << 8 | bytes[7]) < kMostArchitectures;
}

// A file with PE headers the reader takes: which of them the launcher starts.
void TellPeImage(const launcher_resources::PeImage& pe, ProjectorCheck* check) {
  using namespace launcher_resources;
  // The order of the tests sets which kind a file gets. A DLL for ARM is reported as a DLL, and an
  // image not marked executable is reported as that before its machine is looked at.
  if (pe.characteristics & kDllImage) {
    check->kind = ProjectorKind::kDll;
  } else if (!(pe.characteristics & kExecutableImage)) {
    check->kind = ProjectorKind::kNotExecutable;
  } else if (!LauncherStarts(pe.machine)) {
    check->kind = ProjectorKind::kOtherMachine;
  } else if ((pe.machine == kMachineX64) != (pe.magic == kPe32PlusMagic)) {
    // Windows loads a 64-bit image only with the wide optional header, and a 32-bit one only without.
    check->kind = ProjectorKind::kDamaged;
    // An x64 machine with a 32-bit optional header gives "a 32-bit optional header for x64".
    check->detail = std::string(pe.magic == kPe32PlusMagic ? "a 64-bit" : "a 32-bit") + " optional header for " +
                    MachineText(pe.machine);
  } else if (pe.subsystem != kSubsystemGui && pe.subsystem != kSubsystemConsole) {
    // Any subsystem but GUI and console lands here, including values kSubsystems does not name.
    check->kind = ProjectorKind::kOtherSubsystem;
  } else {
    check->kind = ProjectorKind::kProgram;
  }
}

// A file the PE reader refuses, or one of the other kinds told cheaply.
void TellOtherFile(ByteSource* source, uint64_t offset, uint64_t length, const uint8_t* head, size_t count,
                   const launcher_resources::PeImage& pe, const std::string& problem, ProjectorCheck* check) {
  // pe.start tells how far ReadPeHeaders got before refusing the file. Only with kPe are the file
  // header's fields there to go on.
  switch (pe.start) {
    case PeStart::kPe:
      // A DLL or another processor's program says so even with damaged headers beyond.
      check->kind = pe.characteristics & launcher_resources::kDllImage ? ProjectorKind::kDll
                    : !LauncherStarts(pe.machine) ? ProjectorKind::kOtherMachine
                        : ProjectorKind::kDamaged;
      check->detail = problem;
      return;
    // These kinds leave detail empty; DescribeProjector's lines for them do not use it.
    case PeStart::kSixteenBit: check->kind = ProjectorKind::kSixteenBit; return;
    case PeStart::kMsDos: check->kind = ProjectorKind::kMsDos; return;
    // No MZ start at all, so the cheap magic checks on `head` follow.
    case PeStart::kNoMz: break;
  }
  // Read only when RecogniseSongAt returns kRecognised.
  SongFormat format;
  if (StartsWith(head, count, "\x7F" "ELF", 4)) {
    check->kind = ProjectorKind::kLinux;
  } else if (IsMachO(head, count)) {
    check->kind = ProjectorKind::kMac;
  } else if (launcher_resources::IsPng(head, count)) {
    check->kind = ProjectorKind::kPicture;
    check->detail = "a PNG picture";
  } else if (launcher_resources::LooksLikeIcoFile(head, count)) {
    check->kind = ProjectorKind::kPicture;
    check->detail = "an icon file";
  } else if (RecogniseSongAt(source, offset, length, &format) == core::SongCheck::kRecognised) {
    check->kind = ProjectorKind::kSong;
    check->detail = format == SongFormat::kMp3 ? "an MP3 song" : std::string("a ") + core::SongFormatName(format) + " song";
  }
}

}  // namespace

// Resets *check first, so nothing from an earlier file lingers. A file shorter than the buffer is
// read in full. The full `length` also goes to ReadPeHeaders, so header offsets are weighed
// against the whole file. Machine and subsystem are copied before the kind is chosen, even from
// headers that were refused. False only when the read fails.
bool CheckProjectorAt(ByteSource* source, uint64_t offset, uint64_t length, ProjectorCheck* check) {
  *check = ProjectorCheck();
  uint8_t head[launcher_resources::kPeHeaderBytes];
  size_t count = length < sizeof head ? static_cast<size_t>(length) : sizeof head;
  if (!source->ReadAt(offset, head, count)) return false;
  launcher_resources::PeImage pe;
  std::string problem;
  bool read = launcher_resources::ReadPeHeaders(head, count, length, &pe, &problem);
  check->machine = pe.machine;
  check->subsystem = pe.subsystem;
  if (read) {
    TellPeImage(pe, check);
  } else {
    TellOtherFile(source, offset, length, head, count, pe, problem, check);
  }
  return true;
}

// kSong and kPicture share one line built from detail, e.g. "'a.png' is a PNG picture, not a
// program". kOther falls through to the plain closing line.
std::string DescribeProjector(const std::string& subject, const ProjectorCheck& check) {
  std::string is = subject + " is ";
  switch (check.kind) {
    case ProjectorKind::kProgram: return is + "a Windows program for " + MachineText(check.machine);
    case ProjectorKind::kDll: return is + "a DLL, not a program";
    case ProjectorKind::kNotExecutable: return is + "a Windows image not marked executable, not a program";
    case ProjectorKind::kOtherMachine:
      return is + "a Windows program for " + MachineText(check.machine) + "; the launcher starts x86 and x64 programs";
    case ProjectorKind::kOtherSubsystem:
      return is + "a Windows program for the " + SubsystemName(check.subsystem) + ", not one Windows starts on the desktop";
    case ProjectorKind::kDamaged: return is + "a damaged Windows program: " + check.detail;
    case ProjectorKind::kMsDos: return is + "an MS-DOS program, not a Windows program";
    case ProjectorKind::kSixteenBit: return is + "a 16-bit Windows program, which 64-bit Windows cannot start";
    case ProjectorKind::kLinux: return is + "a Linux program";
    case ProjectorKind::kMac: return is + "a macOS program";
    case ProjectorKind::kSong:
    case ProjectorKind::kPicture: return is + check.detail + ", not a program";
    case ProjectorKind::kOther: break;
  }
  return subject + " is not a Windows program";
}

// Short identifiers for each kind; kOther, and any value the switch does not list, give "other".
const char* ProjectorKindId(ProjectorKind kind) {
  switch (kind) {
    case ProjectorKind::kProgram: return "program";
    case ProjectorKind::kDll: return "dll";
    case ProjectorKind::kNotExecutable: return "not_executable";
    case ProjectorKind::kOtherMachine: return "other_machine";
    case ProjectorKind::kOtherSubsystem: return "other_subsystem";
    case ProjectorKind::kDamaged: return "damaged";
    case ProjectorKind::kMsDos: return "ms_dos";
    case ProjectorKind::kSixteenBit: return "16_bit";
    case ProjectorKind::kLinux: return "linux";
    case ProjectorKind::kMac: return "macos";
    case ProjectorKind::kSong: return "song";
    case ProjectorKind::kPicture: return "picture";
    case ProjectorKind::kOther: break;
  }
  return "other";
}

std::string MachineText(uint16_t machine) {
  return NameOf(kMachines, sizeof kMachines / sizeof kMachines[0], machine, "machine");
}

// Empty for any kind but kProgram. A 64-bit console program gets both notes, the 64-bit one first.
std::vector<std::string> ProjectorNotes(const std::string& subject, const ProjectorCheck& check) {
  std::vector<std::string> notes;
  if (!check.Accepted()) return notes;
  if (check.SixtyFourBit()) {
    notes.push_back(subject + " is a 64-bit program: the presentation runs on 64-bit Windows only");
  }
  if (check.Console()) {
    notes.push_back(subject + " is a console program: the audience sees a console window beside the presentation");
  }
  return notes;
}

// Only the first segment is checked, and only when its id is the projector segment. Otherwise
// projectorRead stays false and reading->projector is left as it was.
void ReadProjector(ByteSource* file, PackageReading* reading) {
  reading->projectorRead = false;
  if (reading->segmentCount < 1 || reading->segments[0].id != core::kProjectorSegment) return;
  const core::Segment& segment = reading->segments[0];
  uint64_t size = file->Size();
  // A zero-length segment, or one that starts at or past the end of the file, leaves nothing to
  // check.
  if (segment.length == 0 || segment.offset >= size) return;
  // A cut projector is told by what is left of it, as the launcher would write it.
  uint64_t length = segment.length < size - segment.offset ? segment.length : size - segment.offset;
  reading->projectorRead = CheckProjectorAt(file, segment.offset, length, &reading->projector);
}

// A read failure gives "cannot read"; any other kind gives DescribeProjector's line. In both
// failing cases *check stays filled, so the caller can still read the kind.
bool CheckProjectorFile(const std::string& path, ByteSource* file, ProjectorCheck* check, std::string* error) {
  if (!CheckProjectorAt(file, 0, file->Size(), check)) {
    *error = "cannot read " + Quoted(path);
    return false;
  }
  if (check->Accepted()) return true;
  *error = DescribeProjector(Quoted(path), *check);
  return false;
}

}  // namespace packaging
