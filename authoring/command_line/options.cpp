/*
 * Turns the words after a packtool command's name into the option records of build, show, extract
 * and rebase, and holds the usage and help texts for them. Each Parse*Options function hands its
 * own table of OptionRule to ParseArgs, which splits the words into named option values and
 * positional words. Small helpers then check one option, or one group of options, each and fill
 * the record. Parsing stops at the first refusal, with its message in error. ParseRunLimit and
 * RunLimitWords turn --max-run's words into seconds and back, and WantsHelp and IsHelpSwitch spot
 * a help request without parsing anything.
 */
#include "options.h"

#include <errno.h>
#include <stdlib.h>

#include <map>

#include "codepage.h"
#include "text.h"
#include "version_info.h"

namespace command_line {

using core::Variant;
using packaging::BuildOptions;
using packaging::IsSupportedCodePage;
using packaging::ParseVariant;
using packaging::RebaseOptions;
using packaging::SupportedCodePageList;

// The /? line is compiled in only for Windows, matching kSlashQuestionAsksForHelp.
const char kUsage[] =
    "usage: packtool COMMAND [OPTIONS]\n"
    "\n"
    "Makes and inspects packaged presentations: a launcher image with a package\n"
    "(header, projector, and optionally a MIDI, WAV or MP3 song and its player)\n"
    "appended.\n"
    "\n"
    "commands:\n"
    "  build    write a packaged executable\n"
    "  show     print a packaged executable's header, segments and validity\n"
    "  extract  write the files the launcher would unpack, without running anything\n"
    "  rebase   move a packaged executable onto the current launcher image\n"
    "\n"
    "packtool COMMAND --help describes each command; packtool --version (or -V)\n"
    "prints packtool's version.\n"
#ifdef _WIN32
    "/? works as --help.\n"
#endif
    ;

// Built at run time rather than held as a constant because it splices in figures from the layout
// constants: both package offsets, the player image size, the longest version text and the bundle
// limits. The help therefore cannot disagree with the checks that use those constants.
std::string BuildHelp() {
  const std::string six = std::to_string(core::PackageOffset(core::Variant::kSix));
  const std::string nine = std::to_string(core::PackageOffset(core::Variant::kNine));
  const std::string player = std::to_string(core::kPlayerImageSize);
  const std::string longest = std::to_string(launcher_resources::kLongestText);
  return
    "usage: packtool build --projector FILE [--song FILE [--play once|loop]]\n"
    "                      [--title TEXT] [--center | --at X,Y | --keep-position]\n"
    "                      [--maximize] [--variant six|nine] [--launcher FILE]\n"
    "                      [--player FILE] [--codepage N] [--icon FILE]\n"
    "                      [--version A.B.C.D] [--product-name TEXT] [--company TEXT]\n"
    "                      [--description TEXT] [--copyright TEXT]\n"
    "                      [--max-run DURATION] [--include FOLDER] -o OUT\n"
    "\n"
    "Writes OUT: the launcher image of the variant with a package appended.\n"
    "\n"
    "  --projector FILE  the presentation: a Windows program for x86 or x64, told\n"
    "                    by its content (up to 2 GiB - 1 bytes); any other file\n"
    "                    is refused\n"
    "  --song FILE       a MIDI, WAV or MP3 song to play beside it, told by its\n"
    "                    content; the package carries the built-in player for\n"
    "                    that format; any other file is refused\n"
    "  --play once|loop  play the song once (the default) or in a loop\n"
    "  --title TEXT      the window title, UTF-8; stored in the code page, at most\n"
    "                    255 bytes there (default: empty)\n"
    "  --center          centre the window on the desktop (the default)\n"
    "  --at X,Y          move the window's top-left corner to X,Y\n"
    "  --keep-position   leave the window where the projector puts it\n"
    "  --maximize        show the window maximised\n"
    "  --variant six|nine  the launcher variant (default: six, or the one whose\n"
    "                    length the --launcher file has)\n"
    "  --launcher FILE   use this launcher image instead of the built-in one; its\n"
    "                    length must be the variant's package offset (" + six + " or " + nine + ")\n"
    "  --player FILE     use this player image instead of the built-in one for the\n"
    "                    song's format; it must be exactly " + player + " bytes\n"
    "  --codepage N      the ANSI code page of the title: 1250, 1251 or 1252 (default)\n"
    "  --icon FILE       the packaged file's icon: an .ico file, a PNG picture, or a\n"
    "                    program or DLL whose first icon is taken; it is drawn into\n"
    "                    every image of the launcher's icon, whose sizes, depths and\n"
    "                    length stay as they are\n"
    "  --version A.B.C.D\n"
    "                    the version Windows shows for the file and the product:\n"
    "                    one to four whole numbers from 0 to 65535, missing ones 0.\n"
    "                    With this option or any of the next four the launcher\n"
    "                    carries version information (original file name: OUT's\n"
    "                    name) and keeps its length\n"
    "  --product-name TEXT\n"
    "                    the product name Windows shows; this text and the next\n"
    "                    three are UTF-8, any characters, at most " + longest + " each\n"
    "  --company TEXT    the company Windows shows\n"
    "  --description TEXT\n"
    "                    the file description Windows shows\n"
    "  --copyright TEXT  the copyright Windows shows\n"
    "  --max-run DURATION\n"
    "                    end the presentation after this long instead of two\n"
    "                    minutes: 90s, 10m, 2h (whole units, at least 1s), or none\n"
    "                    to wait until the projector ends. Only our launcher\n"
    "                    honours it, from a record after the package\n"
    "  --include FOLDER  the files of FOLDER and its subfolders, written beside the\n"
    "                    projector before it starts; stored uncompressed in that\n"
    "                    record. Refused: links, names Windows or the launcher\n"
    "                    refuses, more than " + std::to_string(core::kMaxBundleFiles) + " files or " + std::to_string(core::kMaxBundleBytes >> 30) + " GiB\n"
    "  -o OUT            the file to write; it appears only when complete, and never\n"
    "                    in place of a file the command reads. An existing OUT is\n"
    "                    replaced without asking, as compilers do\n";
}

// Unlike build's help, this text and the next two name no layout figures, so they stay fixed
// arrays.
const char kShowHelp[] =
    "usage: packtool show FILE [--json] [--variant six|nine] [--launcher FILE]\n"
    "                     [--codepage N]\n"
    "\n"
    "Prints the launcher variant, every header field (the reserved ones too), each\n"
    "segment's offset and length, and whether FILE is a valid package, naming each\n"
    "rule it breaks, and with music, the song's format and which player FILE\n"
    "carries. The variant is found by comparing FILE's start with the\n"
    "built-in launcher images and the --launcher file, apart from the pictures in\n"
    "its icon; when none matches, FILE is read at both package offsets unless\n"
    "--variant names one. It lists the launcher's icon images (size and depth) and\n"
    "says whether they hold the launcher's built-in picture or another one.\n"
    "A launcher image built into this packtool, or one of the earlier builds it\n"
    "knows, is called ours and named by its version, with the link time of its\n"
    "build; one that is none of these nor the --launcher file, foreign. A\n"
    "signed FILE still matches: the certificate table after the package and the\n"
    "padding before it are shown as such, and a table that starts inside the\n"
    "package makes it invalid. An extension record after the package (build\n"
    "--max-run, --include) is listed; bytes there that our launcher would ignore\n"
    "as a damaged or unknown record are shown with the reason.\n"
    "\n"
    "  --json            print JSON instead of text\n"
    "  --variant six|nine  read the package at this variant's offset\n"
    "  --launcher FILE   also recognise this launcher image\n"
    "  --codepage N      show the title decoded from this code page (default 1252)\n"
    "\n"
    "exit status: 0 valid package, 2 not a valid package, 1 error\n";

const char kExtractHelp[] =
    "usage: packtool extract FILE [-d DIR] [--icon OUT.ico] [--variant six|nine]\n"
    "                       [--launcher FILE]\n"
    "\n"
    "Writes into DIR (created when missing) the files the launcher would unpack:\n"
    "projector.exe and, in the music modes, Midi.mid, Midi.exe and ml.dat, and the\n"
    "files an extension record carries, in their subfolders. Runs\n"
    "nothing. FILE must be a valid package; when its launcher image is not known,\n"
    "--variant says where the package starts. The files and the .ico are written\n"
    "all or none: on failure, files they would replace are as they were.\n"
    "\n"
    "  -d DIR            the folder to write into\n"
    "  --icon OUT.ico    write the launcher's icon, every image of it, as an .ico file\n"
    "  --variant six|nine  read the package at this variant's offset\n"
    "  --launcher FILE   also recognise this launcher image\n";

const char kRebaseHelp[] =
    "usage: packtool rebase FILE -o OUT [--variant six|nine] [--launcher FILE]\n"
    "                       [--player FILE | --keep-player]\n"
    "\n"
    "Writes OUT: the current launcher image, then FILE's package header, projector\n"
    "and song byte for byte, and the current player for the song's format (MIDI,\n"
    "WAV or MP3, told by its content) in place of FILE's player image, then\n"
    "FILE's extension record, if it has one. The\n"
    "package is found at the offset of FILE's variant and must be valid apart from\n"
    "its launcher image, which may come from any program that writes this layout.\n"
    "A signature of FILE does not carry over: sign OUT again. A picture given to\n"
    "FILE's icon with build --icon does: OUT's icon wears it too.\n"
    "\n"
    "  --variant six|nine  the variant of OUT (default: FILE's)\n"
    "  --launcher FILE   use this launcher image instead of the built-in one\n"
    "  --player FILE     use this player image instead of the built-in one\n"
    "  --keep-player     keep FILE's player image (needed for a song of no known\n"
    "                    format, unless --player is given)\n"
    "  -o OUT            the file to write; it appears only when complete, and never\n"
    "                    in place of a file the command reads. An existing OUT is\n"
    "                    replaced without asking, as compilers do\n";

namespace {

// One row of a command's option table. name is matched exactly against the part of a word before
// any '='. takesValue says whether a value follows, either after '=' or as the next word.
struct OptionRule {
  const char* name;
  bool takesValue;
};

// values is keyed by the option's spelling. A flag is stored with an empty string, so presence
// must be tested with Has and not by an empty Get. positional keeps the other words in their
// order.
struct ParsedArgs {
  std::map<std::string, std::string> values;
  std::vector<std::string> positional;

  // Counts presence only, so a value option given an empty value, as in "--title=", is still
  // given.
  bool Has(const char* name) const { return values.count(name) != 0; }
  // An absent option reads as an empty string, which callers take as "use the default", for
  // example an empty title.
  std::string Get(const char* name) const {
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  }
};

// A linear search is enough: build's table, the largest, has 21 rules. The pointer returned points
// into rules, and every caller's table is a function-local static.
const OptionRule* FindRule(const std::vector<OptionRule>& rules, const std::string& name) {
  for (const OptionRule& rule : rules) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

// A word is positional when "--" has been seen, when it is shorter than two characters, or when it
// does not start with '-'. Every other word must match a rule. Each option may appear once, and
// its value comes from "=value" or the next word. For example, both ["--at", "100,-20"] and
// ["--at=100,-20"] store "100,-20" under "--at".
bool ParseArgs(const char* command, const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
               ParsedArgs* parsed, std::string* error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" or an empty word is therefore treated as a file.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed->positional.push_back(arg);
      continue;
    }
    // After "--", words such as "-o" are taken as file names.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Only the first '=' splits the word, so "--title=a=b" gives the value "a=b". A word with no
    // '=' yields npos, and substr then keeps the whole word as the name.
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    const OptionRule* rule = FindRule(rules, name);
    // There is no prefix matching, so abbreviations and unlisted short forms are refused.
    if (rule == nullptr) {
      *error = "unknown option " + name + " for " + command + "; see packtool " + command + " --help";
      return false;
    }
    // A repeat is refused even when its value is the same, so a later word can never quietly
    // override an earlier one.
    if (parsed->Has(rule->name)) {
      *error = name + " is given twice";
      return false;
    }
    std::string value;
    // "--maximize=" counts as giving a value and is refused too.
    if (!rule->takesValue) {
      if (equals != std::string::npos) {
        *error = name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = name + " needs a value";
      return false;
    }
    parsed->values[rule->name] = value;
  }
  return true;
}

// Used by show, extract and rebase, which each take exactly one file. When there are too many, the
// error names the second word.
bool OneFile(const char* command, const ParsedArgs& parsed, std::string* file, std::string* error) {
  if (parsed.positional.empty()) {
    *error = std::string(command) + " needs a FILE; see packtool " + command + " --help";
    return false;
  }
  if (parsed.positional.size() > 1) {
    *error = std::string(command) + " takes one FILE, not also '" + parsed.positional[1] + "'";
    return false;
  }
  *file = parsed.positional[0];
  return true;
}

// File names must not be empty; an empty title is fine.
bool NonEmpty(const ParsedArgs& parsed, const char* name, std::string* value, std::string* error) {
  // An absent option succeeds without writing, so the record keeps its default. A present but
  // empty value, as in "-o=", fails.
  if (!parsed.Has(name)) return true;
  *value = parsed.Get(name);
  if (value->empty()) *error = std::string(name) + " needs a file name";
  return !value->empty();
}

// Splits at the first comma and gives each side to core::ParseWholeNumber, so "100,-20" sets x to
// 100 and y to -20.
bool ParsePosition(const std::string& text, int32_t* x, int32_t* y) {
  size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const char* begin = text.data();
  return core::ParseWholeNumber(begin, begin + comma, x) &&
         core::ParseWholeNumber(begin + comma + 1, begin + text.size(), y);
}

// When --variant is absent, the optional stays empty and the command finds the variant itself.
// named is only initialised so that ParseVariant has a defined target.
bool ParseVariantOption(const ParsedArgs& parsed, std::optional<Variant>* variant, std::string* error) {
  if (!parsed.Has("--variant")) return true;
  Variant named = Variant::kSix;
  if (!ParseVariant(parsed.Get("--variant"), &named)) {
    *error = "--variant must be six or nine, not '" + parsed.Get("--variant") + "'";
    return false;
  }
  *variant = named;
  return true;
}

// When --codepage is absent, the record keeps its default. A value is refused when it is not a
// whole number or is a number IsSupportedCodePage rejects.
bool ParseCodePage(const ParsedArgs& parsed, int* codePage, std::string* error) {
  if (!parsed.Has("--codepage")) return true;
  int32_t number = 0;
  const std::string& given = parsed.Get("--codepage");
  if (!core::ParseWholeNumber(given.data(), given.data() + given.size(), &number) || !IsSupportedCodePage(number)) {
    *error = "code page '" + parsed.Get("--codepage") + "' is not supported; use one of " +
             SupportedCodePageList();
    return false;
  }
  *codePage = number;
  return true;
}

bool ParsePlacement(const ParsedArgs& parsed, BuildOptions* options, std::string* error) {
  // Each bool adds 0 or 1, so given counts how many of the three exclusive switches appear.
  int given = parsed.Has("--center") + parsed.Has("--at") + parsed.Has("--keep-position");
  if (given > 1) {
    *error = "give only one of --center, --at and --keep-position";
    return false;
  }
  // --center sets nothing: it only takes part in the count, and placementMode stays as the record
  // holds it.
  if (parsed.Has("--keep-position")) options->placementMode = core::kPlaceKeep;
  if (parsed.Has("--at")) {
    options->placementMode = core::kPlaceAt;
    if (!ParsePosition(parsed.Get("--at"), &options->x, &options->y)) {
      *error = "--at needs X,Y as two whole numbers, as in --at 100,-20, not '" + parsed.Get("--at") + "'";
      return false;
    }
  }
  return true;
}

// Absent options become empty strings. CheckFields judges all five fields together and writes its
// own message; success means it names no field (Field::kNone).
bool ParseVersionFields(const ParsedArgs& parsed, launcher_resources::VersionFields* fields, std::string* error) {
  fields->version = parsed.Get("--version");
  fields->productName = parsed.Get("--product-name");
  fields->company = parsed.Get("--company");
  fields->description = parsed.Get("--description");
  fields->copyright = parsed.Get("--copyright");
  return launcher_resources::CheckFields(*fields, error) == launcher_resources::Field::kNone;
}

// Without --max-run, runLimit keeps the record's value. The closing error->empty() test relies on
// error being empty on entry, which ParseBuildOptions ensures by clearing it.
bool ParseExtension(const ParsedArgs& parsed, packaging::BuildOptions* options, std::string* error) {
  if (parsed.Has("--max-run") && !ParseRunLimit(parsed.Get("--max-run"), &options->runLimit, error)) return false;
  if (!parsed.Has("--include")) return true;
  options->include = parsed.Get("--include");
  if (options->include.empty()) *error = "--include needs a folder";
  return error->empty();
}

// Like ParseExtension, this decides success by whether error is still empty, so it needs an empty
// error on entry.
bool ParseMusic(const ParsedArgs& parsed, BuildOptions* options, std::string* error) {
  if (!NonEmpty(parsed, "--song", &options->song, error)) return false;
  if (!NonEmpty(parsed, "--player", &options->player, error)) return false;
  if (options->song.empty()) {
    // With no song, both --play and --player are refused. When both are given, the --player
    // message wins because it is written last.
    if (parsed.Has("--play")) *error = "--play needs a --song";
    if (parsed.Has("--player")) *error = "--player is used only with a --song";
    return error->empty();
  }
  // Played once unless asked otherwise: a song given is a song to be heard.
  std::string play = parsed.Has("--play") ? parsed.Get("--play") : "once";
  if (play == "once") options->musicMode = core::kMusicOnce;
  else if (play == "loop") options->musicMode = core::kMusicLoop;
  else *error = "--play must be once or loop, not '" + play + "'";
  return error->empty();
}

}  // namespace

// "none" is checked first. Otherwise one trailing s, m or h sets the unit, and the rest must be 1
// to 10 decimal digits. For example, "10m" gives unit 60, digits "10" and 600 seconds, while a
// bare "90" is 90 seconds.
bool ParseRunLimit(const std::string& text, uint32_t* runLimit, std::string* error) {
  if (text == "none") {
    *runLimit = core::kRunLimitNone;
    return true;
  }
  uint64_t unit = 1;
  std::string digits = text;
  // Only one unit letter is stripped, so "1h30m" leaves "1h30", which fails the digit test. Signs,
  // spaces and an empty word fail it too.
  if (!digits.empty() && (digits.back() == 's' || digits.back() == 'm' || digits.back() == 'h')) {
    unit = digits.back() == 'h' ? 3600 : digits.back() == 'm' ? 60 : 1;
    digits.pop_back();
  }
  // The ten-digit cap keeps the product within uint64_t: 9999999999 * 3600 is about 3.6e13, so the
  // range test below sees the true value.
  bool number = !digits.empty() && digits.size() <= 10 &&
                digits.find_first_not_of("0123456789") == std::string::npos;
  uint64_t seconds = number ? strtoull(digits.c_str(), nullptr, 10) * unit : 0;
  // "0s" is refused as well as anything above kLongestRunLimitSeconds.
  if (!number || seconds == 0 || seconds > core::kLongestRunLimitSeconds) {
    *error = "--max-run needs a duration of whole seconds (90s), minutes (10m) or hours (2h) from 1s to " +
             std::to_string(core::kLongestRunLimitSeconds) + "s, or none, not '" + text + "'";
    return false;
  }
  *runLimit = static_cast<uint32_t>(seconds);
  return true;
}

// Picks the largest unit that divides evenly. For example, 7200 gives "2h", 5400 gives "90m" (5400
// % 3600 is 1800), and 90 gives "90s". The default and the "none" value are tested first so that
// they are named rather than printed as a duration.
std::string RunLimitWords(uint32_t runLimit) {
  if (runLimit == core::kRunLimitDefault) return "";
  if (runLimit == core::kRunLimitNone) return "none";
  if (runLimit % 3600 == 0) return std::to_string(runLimit / 3600) + "h";
  if (runLimit % 60 == 0) return std::to_string(runLimit / 60) + "m";
  return std::to_string(runLimit) + "s";
}

// Scans every word, option values included, so "--title -h" counts as a help request. It stops at
// "--", so a file named "--help" given after it is not.
bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (IsHelpSwitch(arg)) return true;
  }
  return false;
}

bool IsHelpSwitch(const std::string& arg) {
  // cmd's users ask any program for help with /?; elsewhere it could name a file.
  return arg == "--help" || arg == "-h" || (kSlashQuestionAsksForHelp && arg == "/?");
}

// Structural checks come first: build takes no positional word and needs both --projector and -o.
// Then each option is checked in turn. error is cleared here because ParseMusic and ParseExtension
// judge success by error staying empty.
bool ParseBuildOptions(const std::vector<std::string>& args, BuildOptions* options, std::string* error) {
  static const std::vector<OptionRule> kRules = {
      {"--projector", true}, {"--song", true},    {"--play", true},      {"--title", true},
      {"--center", false},   {"--at", true},      {"--keep-position", false}, {"--maximize", false},
      {"--variant", true},   {"--launcher", true}, {"--player", true},   {"--codepage", true},
      {"--icon", true},      {"--version", true},  {"--product-name", true}, {"--company", true},
      {"--description", true}, {"--copyright", true}, {"--max-run", true}, {"--include", true}, {"-o", true}};
  ParsedArgs parsed;
  error->clear();
  if (!ParseArgs("build", args, kRules, &parsed, error)) return false;
  // Every input of build is an option, so any positional word is a mistake.
  if (!parsed.positional.empty()) {
    *error = "build takes no file without an option: '" + parsed.positional[0] + "'";
    return false;
  }
  if (!parsed.Has("--projector")) {
    *error = "build needs --projector FILE";
    return false;
  }
  if (!parsed.Has("-o")) {
    *error = "build needs -o OUT";
    return false;
  }
  // Presence was checked above because NonEmpty succeeds for an absent option. Here it only
  // refuses an empty name.
  if (!NonEmpty(parsed, "--projector", &options->projector, error)) return false;
  if (!NonEmpty(parsed, "-o", &options->output, error)) return false;
  if (!NonEmpty(parsed, "--launcher", &options->launcher, error)) return false;
  if (!NonEmpty(parsed, "--icon", &options->icon, error)) return false;
  if (!ParseMusic(parsed, options, error)) return false;
  if (!ParsePlacement(parsed, options, error)) return false;
  if (!ParseVariantOption(parsed, &options->variant, error)) return false;
  if (!ParseCodePage(parsed, &options->codePage, error)) return false;
  if (!ParseVersionFields(parsed, &options->version, error)) return false;
  if (!ParseExtension(parsed, options, error)) return false;
  // The title takes no check here; "--title=" gives an empty title, which is allowed.
  options->title = parsed.Get("--title");
  options->maximize = parsed.Has("--maximize");
  return true;
}

// error is not cleared here, since every helper this calls writes error only when it fails.
bool ParseShowOptions(const std::vector<std::string>& args, ShowOptions* options, std::string* error) {
  static const std::vector<OptionRule> kRules = {
      {"--json", false}, {"--variant", true}, {"--launcher", true}, {"--codepage", true}};
  ParsedArgs parsed;
  if (!ParseArgs("show", args, kRules, &parsed, error)) return false;
  if (!OneFile("show", parsed, &options->file, error)) return false;
  if (!NonEmpty(parsed, "--launcher", &options->launcher, error)) return false;
  if (!ParseVariantOption(parsed, &options->variant, error)) return false;
  if (!ParseCodePage(parsed, &options->codePage, error)) return false;
  options->json = parsed.Has("--json");
  return true;
}

bool ParseExtractOptions(const std::vector<std::string>& args, ExtractOptions* options, std::string* error) {
  static const std::vector<OptionRule> kRules = {
      {"-d", true}, {"--icon", true}, {"--variant", true}, {"--launcher", true}};
  ParsedArgs parsed;
  if (!ParseArgs("extract", args, kRules, &parsed, error)) return false;
  if (!OneFile("extract", parsed, &options->file, error)) return false;
  // At least one output is needed. Either may be given alone, and an empty field means that output
  // is skipped.
  if (!parsed.Has("-d") && !parsed.Has("--icon")) {
    *error = "extract needs -d DIR or --icon OUT.ico";
    return false;
  }
  if (!NonEmpty(parsed, "-d", &options->folder, error)) return false;
  if (!NonEmpty(parsed, "--icon", &options->icon, error)) return false;
  if (!NonEmpty(parsed, "--launcher", &options->launcher, error)) return false;
  return ParseVariantOption(parsed, &options->variant, error);
}

// --player and --keep-player exclude each other. NonEmpty runs first, so "--player=" is refused as
// an empty name before the conflict check.
bool ParseRebaseOptions(const std::vector<std::string>& args, RebaseOptions* options, std::string* error) {
  static const std::vector<OptionRule> kRules = {
      {"-o", true}, {"--variant", true}, {"--launcher", true}, {"--player", true}, {"--keep-player", false}};
  ParsedArgs parsed;
  if (!ParseArgs("rebase", args, kRules, &parsed, error)) return false;
  if (!OneFile("rebase", parsed, &options->file, error)) return false;
  if (!parsed.Has("-o")) {
    *error = "rebase needs -o OUT";
    return false;
  }
  if (!NonEmpty(parsed, "-o", &options->output, error)) return false;
  if (!NonEmpty(parsed, "--launcher", &options->launcher, error)) return false;
  if (!NonEmpty(parsed, "--player", &options->player, error)) return false;
  options->keepPlayer = parsed.Has("--keep-player");
  if (options->keepPlayer && !options->player.empty()) {
    *error = "rebase takes --player FILE or --keep-player, not both";
    return false;
  }
  return ParseVariantOption(parsed, &options->variant, error);
}

}  // namespace command_line
