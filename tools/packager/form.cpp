/*
 * Checks the packager window's fields, turns them into `packtool build` arguments, proposes an
 * output name and fills the form back from a dropped package. CheckForm runs its checks in a fixed
 * order and returns the first problem, so a later field is judged only when the earlier ones pass.
 * CheckProjector, CheckSong and CheckInclude open files and are called separately. LoadDroppedFile
 * reads the dropped file and extracts its projector, song, included files and any other picture
 * into a folder. FormFromPackage then maps the package header and those extracted paths onto the
 * fields, so a build from the form makes the package again.
 */
#include "form.h"

#include <string.h>

#include "build_package.h"
#include "bundle_folder.h"
#include "codepage.h"
#include "image_loaders.h"
#include "output_set.h"
#include "file_io.h"
#include "package_layout.h"
#include "icon_launcher.h"
#include "package_writer.h"
#include "options.h"
#include "projector_file.h"
#include "song_file.h"
#include "song_format.h"
#include "text.h"

namespace packager {
namespace {

// ProposeOutput puts this in place of the projector's extension, so "C:\show\talk.exe" gives
// "C:\show\talk-packaged.exe".
const char kOutputSuffix[] = "-packaged.exe";
// Both names are joined onto the extraction folder by LoadDroppedFile, so a dropped package's
// files land at fixed places inside it.
const char kIconFileName[] = "icon.ico";
const char kIncludedFolderName[] = "included";

// For example, 1252 gives "code page 1252", as it appears inside the title messages.
std::string CodePageText(int codePage) { return "code page " + std::to_string(codePage); }

FieldProblem Problem(Field field, const std::string& message) { return FieldProblem{field, message}; }

// Build's title rule, in the window's words.
FieldProblem CheckTitle(const std::string& title, int codePage) {
  // The length given for kTooLong is that of check.ansi, the title after encoding, so it counts
  // bytes in the code page, not characters typed.
  packaging::TitleCheck check = packaging::CheckTitle(title, codePage);
  switch (check.problem) {
    case packaging::TitleProblem::kNotUtf8:
      return Problem(Field::kTitle, "The title holds characters that are not text.");
    case packaging::TitleProblem::kNotInCodePage:
      return Problem(Field::kTitle, "The title's \"" + check.offending + "\" has no place in " +
                                        CodePageText(codePage) + ": change the title or the code page.");
    case packaging::TitleProblem::kTooLong:
      return Problem(Field::kTitle, "The title is too long: " + std::to_string(check.ansi.size()) + " bytes in " +
                                        CodePageText(codePage) + ", and at most " +
                                        std::to_string(packaging::kLongestTitle) + " fit.");
    case packaging::TitleProblem::kNone:
      break;
  }
  // An empty FieldProblem has field kNone, which CheckForm takes as "passed" and goes on to the
  // next check.
  return {};
}

// Both coordinates are parsed into the same scratch value because only whether they parse matters;
// the text itself goes to build. X is tried first, so a bad Y is reported only once X is good.
FieldProblem CheckPosition(const Form& form) {
  int32_t value = 0;
  if (!core::ParseWholeNumber(form.x.data(), form.x.data() + form.x.size(), &value)) {
    return Problem(Field::kPosition, "X must be a whole number, such as 100 or -20.");
  }
  if (!core::ParseWholeNumber(form.y.data(), form.y.data() + form.y.size(), &value)) {
    return Problem(Field::kPosition, "Y must be a whole number, such as 100 or -20.");
  }
  return {};
}

// Each entry pairs a field that CheckFields can name with the window's own field, so its message
// is shown beside the right control.
FieldProblem CheckVersion(const Form& form) {
  static const struct {
    launcher_resources::Field version;
    Field form;
  } kFields[] = {{launcher_resources::Field::kVersion, Field::kVersion},
                 {launcher_resources::Field::kProductName, Field::kProductName},
                 {launcher_resources::Field::kCompany, Field::kCompany},
                 {launcher_resources::Field::kDescription, Field::kDescription},
                 {launcher_resources::Field::kCopyright, Field::kCopyright}};
  std::string message;
  launcher_resources::Field wrong = launcher_resources::CheckFields(form.version, &message);
  // A result that matches no entry in the table gives no problem.
  for (const auto& field : kFields) {
    if (field.version == wrong) return Problem(field.form, message);
  }
  return {};
}

FieldProblem CheckMaxRun(const Form& form) {
  // An empty field is not parsed at all, and BuildArguments then leaves --max-run out.
  if (form.maxRun.empty()) return {};
  uint32_t runLimit = 0;
  std::string message;
  // The parsed limit is thrown away; parsing serves only to get build's own message for words it
  // would refuse.
  if (command_line::ParseRunLimit(form.maxRun, &runLimit, &message)) return {};
  return Problem(Field::kMaxRun, message);
}

FieldProblem CheckOutput(const Form& form) {
  if (form.output.empty()) return Problem(Field::kOutput, "Choose where to save the packaged file.");
  // The song may be empty; both inputs are still listed, so the output is compared with each file
  // the build reads.
  const std::vector<packaging::NamedInput> inputs = {{"projector", form.projector}, {"song", form.song}};
  const packaging::NamedInput* replaced = packaging::InputAtOutput(form.output, inputs, packaging::NameCase::kIgnored);
  if (replaced != nullptr) {
    // The role names the clash, e.g. "This would replace the projector: choose another name."
    return Problem(Field::kOutput, std::string("This would replace the ") + replaced->role + ": choose another name.");
  }
  return {};
}

}  // namespace

// The projector is required before anything else is checked; without it no other problem is
// reported.
FieldProblem CheckForm(const Form& form) {
  if (form.projector.empty()) return Problem(Field::kProjector, "Choose the projector program to package.");
  FieldProblem problem = CheckTitle(form.title, form.codePage);
  // X and Y are checked only for placement kAt, so stale text in them is not refused while Centre
  // or Keep is chosen.
  if (problem.field == Field::kNone && form.placement == Placement::kAt) problem = CheckPosition(form);
  if (problem.field == Field::kNone) problem = CheckVersion(form);
  if (problem.field == Field::kNone) problem = CheckMaxRun(form);
  if (problem.field == Field::kNone) problem = CheckOutput(form);
  return problem;
}

FieldProblem CheckProjector(const std::string& projector) {
  packaging::InputFile file;
  std::string error;
  // An empty path, a file that cannot be opened and a zero-length file all give no problem here;
  // the build reports them in its own words.
  if (projector.empty() || !file.Open(projector, &error) || file.Size() == 0) return {};
  packaging::ProjectorCheck check;
  if (!packaging::CheckProjectorFile(projector, &file, &check, &error)) return Problem(Field::kProjector, error);
  std::string notes;
  // The notes are joined one per line and returned with Field::kNone, so the window shows them
  // without refusing the build; with no notes the message stays empty.
  for (const std::string& note : packaging::ProjectorNotes(core::Quoted(projector), check)) {
    notes += (notes.empty() ? "" : "\n") + note;
  }
  return Problem(Field::kNone, notes);
}

FieldProblem CheckSong(const std::string& song) {
  if (song.empty()) return {};
  packaging::InputFile file;
  std::string error;
  if (!file.Open(song, &error)) return {};
  core::SongFormat format;
  // Only a kNotASong result is refused; any other result passes, and the build judges the rest.
  if (packaging::RecogniseSongAt(&file, 0, file.Size(), &format) != core::SongCheck::kNotASong) return {};
  return Problem(Field::kSong, packaging::NotASongMessage(song));
}

FieldProblem CheckInclude(const std::string& folder) {
  if (folder.empty()) return {};
  std::vector<packaging::BundleInput> files;
  std::string message;
  if (packaging::CollectBundle(folder, &files, &message)) return {};
  return Problem(Field::kInclude, message);
}

bool HasSongFileName(const std::string& path) {
  // Lowercasing first lets "Tune.MID" match the pattern "*.mid".
  std::string name = packaging::LowerAscii(path);
  size_t dot = name.rfind('.');
  // A slash after the last dot means the dot is in a folder name, as in "C:\my.songs\track", so
  // there is no extension.
  if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos) return false;
  // The patterns read "*.mid;*.wav;...".
  std::string patterns = std::string(core::kSongFilePatterns) + ";";
  // The extra ";" ends the last pattern as well, and searching for "*" + extension + ";" keeps
  // ".mi" from matching "*.mid;". "Tune.MID" gives ".mid", and "*.mid;" is found.
  return patterns.find("*" + name.substr(dot) + ";") != std::string::npos;
}

std::vector<std::string> BuildArguments(const Form& form) {
  std::vector<std::string> args = {"--projector", form.projector};
  if (!form.song.empty()) {
    // --song and --play are passed together, or neither when no song is chosen.
    args.insert(args.end(), {"--song", form.song, "--play", form.loop ? "loop" : "once"});
  }
  args.insert(args.end(), {"--title", form.title, "--codepage", std::to_string(form.codePage)});
  switch (form.placement) {
    case Placement::kCentre: args.push_back("--center"); break;
    // X and Y go as one word joined by a comma, e.g. "--at 100,-20".
    case Placement::kAt: args.insert(args.end(), {"--at", form.x + "," + form.y}); break;
    case Placement::kKeep: args.push_back("--keep-position"); break;
  }
  if (form.maximize) args.push_back("--maximize");
  if (!form.icon.empty()) args.insert(args.end(), {"--icon", form.icon});
  const launcher_resources::VersionFields& version = form.version;
  // Only non-empty version fields become options, so a form with all of them empty passes none.
  const std::pair<const char*, const std::string*> kVersionOptions[] = {
      {"--version", &version.version},         {"--product-name", &version.productName},
      {"--company", &version.company},         {"--description", &version.description},
      {"--copyright", &version.copyright}};
  for (const auto& option : kVersionOptions) {
    if (!option.second->empty()) args.insert(args.end(), {option.first, *option.second});
  }
  if (!form.maxRun.empty()) args.insert(args.end(), {"--max-run", form.maxRun});
  if (!form.include.empty()) args.insert(args.end(), {"--include", form.include});
  // The variant and the output are always passed, and they always come last.
  args.insert(args.end(), {"--variant", core::VariantName(form.variant), "-o", form.output});
  return args;
}

std::string ProposeOutput(const std::string& projectorPath) {
  // A dot before the last slash belongs to a folder, so "C:\a.b\show" gives
  // "C:\a.b\show-packaged.exe", while "talk.exe" gives "talk-packaged.exe".
  size_t slash = projectorPath.find_last_of("\\/");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = projectorPath.rfind('.');
  size_t nameEnd = dot == std::string::npos || dot < nameStart ? projectorPath.size() : dot;
  return projectorPath.substr(0, nameEnd) + kOutputSuffix;
}

namespace {

// The extension a song of its format is known by, so the field says what
// the song is; the launcher's own name says "MIDI" whatever it holds.
const char* SongExtension(core::SongFormat format) {
  switch (format) {
    case core::SongFormat::kMidi: return ".mid";
    case core::SongFormat::kWav: return ".wav";
    case core::SongFormat::kMp3: return ".mp3";
  }
  // Reached only for a format outside the switch; the song file would then be named plain "song".
  return "";
}

// The settings of a package read as `show` reads it; its projector and song
// are the files of the extraction, and the output is the package itself.
Form FormFromPackage(const packaging::Extraction& extraction, int codePage, const std::string& packagePath) {
  // extraction.reading must point to the reading that was extracted; it is used without a check.
  const packaging::PackageReading& reading = *extraction.reading;
  const core::PackageHeader& header = reading.header;
  Form form;
  for (const packaging::ExtractedFile& file : packaging::ExtractedFiles(extraction)) {
    // Only files cut from segments are looked at; the projector and song fields take the paths
    // they were written to.
    if (file.content != packaging::ExtractedFile::kSegment) continue;
    if (file.segment->id == core::kProjectorSegment) form.projector = file.path;
    if (file.segment->id == core::kSongSegment) form.song = file.path;
  }
  // Loop is set only when the header has music and its loop flag character is '1'; anything else
  // reads as "once".
  form.loop = core::HasMusic(header) && core::LoopFlagCharacter(header.musicMode) == '1';
  // strnlen stops at the end of the fixed title array, so a title that fills the array without a
  // terminating zero is still read in full.
  form.title = packaging::DecodeAnsi(std::string(header.title, strnlen(header.title, sizeof header.title)), codePage);
  form.codePage = codePage;
  // Any placement mode other than centre or at is read as kKeep.
  form.placement = header.placementMode == core::kPlaceCentre ? Placement::kCentre
                   : header.placementMode == core::kPlaceAt   ? Placement::kAt
                                                              : Placement::kKeep;
  // X and Y are filled whatever the placement, so choosing "at" afterwards shows the package's
  // numbers.
  form.x = std::to_string(header.x);
  form.y = std::to_string(header.y);
  form.maximize = header.maximizeFlag != 0;
  form.variant = reading.variant;
  // Max run and include are read only when the extension record has Sound(), and include is set
  // only when that record carries files.
  if (reading.extension.Sound()) {
    form.maxRun = command_line::RunLimitWords(reading.extension.runLimit);
    if (!reading.extension.files.empty()) form.include = extraction.bundleFolder;
  }
  form.output = packagePath;
  return form;
}

}  // namespace

bool LoadDroppedFile(const std::string& path, const packaging::BuiltInImages& images, int codePage,
                     const std::string& folder, Dropped* dropped, Form* form, std::string* error) {
  packaging::InputFile file;
  packaging::PackageReport report;
  // No launcher file and no variant are given, so only the built-in images can recognise the
  // launcher.
  if (!packaging::ReadPackageFile(path, images, "", std::nullopt, &file, &report, error)) return false;
  *dropped = report.launcherRecognised ? Dropped::kPackage : Dropped::kOtherFile;
  // For any other file, true is returned and `form` is left as it was.
  if (*dropped == Dropped::kOtherFile) return true;
  const packaging::PackageReading& reading = report.readings[0];
  // A launcher that wears another picture than the built-in one gives it
  // back as an .ico file, so that a build from the form wears it again.
  packaging::Extraction extraction;
  extraction.reading = &reading;
  extraction.folder = folder;
  // A song of known format is named for it, e.g. "song.mp3"; otherwise the name is left to
  // ExtractPackage.
  if (reading.music.songKnown) extraction.songFileName = std::string("song") + SongExtension(reading.music.songFormat);
  extraction.bundleFolder = packaging::JoinPath(folder, kIncludedFolderName);
  // An .ico is written only when the launcher's picture is not a built-in one, so a built-in
  // picture leaves the icon field empty.
  if (report.icon.picture == packaging::IconPicture::kOther) {
    if (!packaging::LauncherIconFile(&file, reading.packageOffset, path, &extraction.ico, error)) return false;
    extraction.icoPath = packaging::JoinPath(folder, kIconFileName);
  }
  if (!packaging::ExtractPackage(&file, path, extraction, {{"dropped file", path}}, error)) return false;
  *form = FormFromPackage(extraction, codePage, path);
  // The version fields are taken only when the package's version information is readable;
  // otherwise they stay empty.
  if (report.version.readable) form->version = launcher_resources::FieldsOf(report.version.info);
  form->icon = extraction.icoPath;
  return true;
}

}  // namespace packager
