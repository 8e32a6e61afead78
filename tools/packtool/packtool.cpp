/*
 * Dispatches packtool's argument list: the first word picks a command and the remaining words go
 * to it. Help and version switches write to `out` and return success, while a bare call writes the
 * usage to `err` with an error code. For a known command, its help text is printed if the
 * remaining words ask for help; otherwise its run function gets those words, the built-in images
 * and both text buffers. Errors become one "packtool: " line through Fail.
 */
#include "packtool.h"

#include "commands.h"
#include "options.h"
#include "project_version.h"

namespace packtool {

using command_line::BuildHelp;
using command_line::IsHelpSwitch;
using command_line::WantsHelp;
using command_line::kExtractHelp;
using command_line::kRebaseHelp;
using command_line::kShowHelp;
using command_line::kUsage;
using packaging::BuiltInImages;

int Fail(const std::string& message, std::string* err) {
  std::string line = "packtool: ";
  // Each byte below 0x20 becomes '?' so the message stays on one line, e.g. "a\nb" gives "a?b";
  // the cast to uint8_t keeps bytes from 0x80 up, which would be negative as plain char.
  for (char c : message) line += static_cast<uint8_t>(c) < 0x20 ? '?' : c;
  *err += line + "\n";
  return kExitError;
}

int RunPacktool(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out,
                std::string* err) {
  if (args.empty()) {
    // The overview answers the question a bare packtool asks; still an error for a script.
    *err += kUsage;
    return kExitError;
  }
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (IsHelpSwitch(command) || command == "help") {
    *out += kUsage;
    return kExitOk;
  }
  if (command == "--version" || command == "-V") {
    *out += "packtool " PROJECT_VERSION_TEXT "\n";
    return kExitOk;
  }
  struct Command {
    const char* name;
    std::string help;
    int (*run)(const std::vector<std::string>&, const BuiltInImages&, std::string*, std::string*);
  };
  // BuildHelp() runs each time this table is built, before any name is compared.
  const Command kCommands[] = {
      {"build", BuildHelp(), Build}, {"show", kShowHelp, Show}, {"extract", kExtractHelp, Extract},
      {"rebase", kRebaseHelp, Rebase}};
  for (const Command& known : kCommands) {
    if (command != known.name) continue;
    if (WantsHelp(rest)) {
      *out += known.help;
      return kExitOk;
    }
    return known.run(rest, images, out, err);
  }
  return Fail("unknown command '" + command + "'; see packtool --help", err);
}

}  // namespace packtool
