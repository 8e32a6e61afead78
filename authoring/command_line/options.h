// The command lines of packtool's commands, parsed into records, and the
// help that describes them. A library of its own because two front ends
// speak these words: packtool, and the packager window, which turns its
// fields into `build`'s words so that both write the same bytes.
// Only the form of the arguments is checked here; files are checked by the
// commands that open them.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "build_package.h"
#include "package_reader.h"
#include "rebase.h"

namespace command_line {

struct ShowOptions {
  std::string file;
  std::string launcher;
  bool json = false;
  std::optional<core::Variant> variant;  // none: found by the launcher image
  int codePage = packaging::kDefaultCodePage;
};

struct ExtractOptions {
  std::string file;
  std::string folder;  // empty: no segment files
  std::string icon;    // empty: no .ico file
  std::string launcher;
  std::optional<core::Variant> variant;  // none: found by the launcher image
};

#ifdef _WIN32
constexpr bool kSlashQuestionAsksForHelp = true;
#else
constexpr bool kSlashQuestionAsksForHelp = false;
#endif

// --help, -h, and on Windows /?.
bool IsHelpSwitch(const std::string& arg);
// `args` are the words after the command's name.
bool WantsHelp(const std::vector<std::string>& args);
bool ParseBuildOptions(const std::vector<std::string>& args, packaging::BuildOptions* options, std::string* error);
bool ParseShowOptions(const std::vector<std::string>& args, ShowOptions* options, std::string* error);
bool ParseExtractOptions(const std::vector<std::string>& args, ExtractOptions* options, std::string* error);
bool ParseRebaseOptions(const std::vector<std::string>& args, packaging::RebaseOptions* options, std::string* error);

// --max-run's words: "90s", "10m", "2h" or "none"; a bare number is seconds.
// Whole units only, at least one second, at most what the launcher's wait
// can count. The refusal names the option, as packtool's do.
bool ParseRunLimit(const std::string& text, uint32_t* runLimit, std::string* error);
// A limit in the largest whole unit that ParseRunLimit reads back to it;
// empty for the launcher's own two minutes.
std::string RunLimitWords(uint32_t runLimit);

extern const char kUsage[];
// The lengths in it come from the layout constants.
std::string BuildHelp();
extern const char kShowHelp[];
extern const char kExtractHelp[];
extern const char kRebaseHelp[];

}  // namespace command_line
