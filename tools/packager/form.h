// What the packager window's fields hold, as plain values: checked before a
// build in the window's own words, and turned into the very options
// `packtool build` parses, so the window builds what the command line would.
#pragma once
#include <string>
#include <vector>

#include "codepage.h"
#include "image_loaders.h"
#include "package_reader.h"
#include "version_info.h"

namespace packager {

enum class Placement { kCentre, kAt, kKeep };

// Texts are UTF-8, as the controls hold them.
struct Form {
  std::string projector;
  std::string song;  // empty: no music
  bool loop = false;
  std::string title;
  int codePage = packaging::kDefaultCodePage;
  Placement placement = Placement::kCentre;
  std::string x;
  std::string y;
  bool maximize = false;
  core::Variant variant = core::Variant::kSix;
  std::string icon;  // empty: the launcher keeps its own picture
  launcher_resources::VersionFields version;  // all empty: no version information
  std::string maxRun;   // build's --max-run words; empty: the launcher's two minutes
  std::string include;  // a folder whose files go beside the projector; empty: none
  std::string output;
};

// The fields a problem can be shown at.
enum class Field {
  kNone, kProjector, kSong, kTitle, kPosition, kVersion, kProductName, kCompany, kDescription, kCopyright, kMaxRun,
  kInclude, kOutput
};

struct FieldProblem {
  Field field = Field::kNone;
  std::string message;
};

// What the window can tell without opening a file; the files themselves are
// left to the build, whose messages are packtool's. The version fields are
// refused in packtool's own words.
FieldProblem CheckForm(const Form& form);

// The projector told by its content, in packtool's own words: a refusal at
// its field for anything but a program, else the notes on the program (a
// message with no field; empty when there is nothing to say). A file that
// cannot be opened is left to the build.
FieldProblem CheckProjector(const std::string& projector);

// A song of a kind the players cannot play, told by its content: packtool's
// own line. A file that cannot be opened is left to the build.
FieldProblem CheckSong(const std::string& song);

// The folder to include as build collects it: packtool's line for a link,
// a name the launcher would refuse, a folder over the bundle's limits or
// one that cannot be read.
FieldProblem CheckInclude(const std::string& folder);

// Whether a dropped file goes to the song field, by its name; its content
// is checked when the form is.
bool HasSongFileName(const std::string& path);

// The `packtool build` arguments that ask for what the form says.
std::vector<std::string> BuildArguments(const Form& form);

// Beside the projector, named after it, never the projector itself.
std::string ProposeOutput(const std::string& projectorPath);

enum class Dropped { kPackage, kOtherFile };

// A file dropped on the window: a package made with one of our launchers has
// its projector and song extracted into `folder` (created when missing), the
// song named for its format ("song.mp3"), the files its extension record
// carries into the subfolder "included", which the include field then
// names, so that a build from the form carries them again, and its
// launcher's pictures as "icon.ico" when they are not the built-in ones,
// and its settings put into `form`; any other file is left for the caller to
// take as the projector. False with a packtool message when the file cannot
// be read or holds a broken package.
bool LoadDroppedFile(const std::string& path, const packaging::BuiltInImages& images, int codePage,
                     const std::string& folder, Dropped* dropped, Form* form, std::string* error);

}  // namespace packager
