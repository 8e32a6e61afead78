// The projector of a package told by its content, whether it is the file an
// author gives or the projector segment of a packaged file. The launcher
// starts it as a Windows program: anything else would end every show with
// "Application can not be run.", so it is named for what it is instead.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "byte_source.h"
#include "pe_image.h"

namespace packaging {

struct PackageReading;

enum class ProjectorKind {
  kProgram,         // a Windows program for x86 or x64: the launcher starts it
  kDll,
  kNotExecutable,   // PE headers not marked executable: an unfinished link
  kOtherMachine,    // a Windows program for another processor
  kOtherSubsystem,  // a driver, an EFI program and the like
  kDamaged,         // PE headers the reader refuses
  kMsDos,
  kSixteenBit,
  kLinux,
  kMac,
  kSong,
  kPicture,
  kOther,
};

struct ProjectorCheck {
  ProjectorKind kind = ProjectorKind::kOther;
  uint16_t machine = 0;    // of a file with a PE file header
  uint16_t subsystem = 0;  // of a file with a PE optional header
  std::string detail;      // kDamaged: why; kSong: its format; kPicture: its kind

  bool Accepted() const { return kind == ProjectorKind::kProgram; }
  bool SixtyFourBit() const { return machine == launcher_resources::kMachineX64; }
  bool Console() const { return subsystem == launcher_resources::kSubsystemConsole; }
};

// The `length` bytes at `offset` of `source`, told within a fixed budget:
// their first kPeHeaderBytes, and the song reader's own for a file that is
// no program. False when the read fails.
bool CheckProjectorAt(ByteSource* source, uint64_t offset, uint64_t length, ProjectorCheck* check);

// What it is, as one line after `subject` ("'show.exe'", "the projector in
// 'old.exe'"): "'x.dll' is a DLL, not a program".
std::string DescribeProjector(const std::string& subject, const ProjectorCheck& check);
// "dll", for machines.
const char* ProjectorKindId(ProjectorKind kind);
// "x86", "ARM64", "machine 0x1234".
std::string MachineText(uint16_t machine);

// What the author should know of an accepted projector, a line each:
// "'x.exe' is a 64-bit program: the presentation runs on 64-bit Windows only".
std::vector<std::string> ProjectorNotes(const std::string& subject, const ProjectorCheck& check);

// Fills `reading->projector` from the bytes of its projector segment that
// the file holds, when it holds any.
void ReadProjector(ByteSource* file, PackageReading* reading);

// The author's projector, once open: false, with the line that names what
// it is, for anything but a program.
bool CheckProjectorFile(const std::string& path, ByteSource* file, ProjectorCheck* check, std::string* error);

}  // namespace packaging
