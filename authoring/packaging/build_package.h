// A packaged executable made from the author's choices: the one way both
// front ends build, so the command line and the window write the same bytes
// and fail with the same texts.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>

#include "bundle_folder.h"
#include "codepage.h"
#include "image_loaders.h"
#include "package_writer.h"
#include "projector_file.h"
#include "song_file.h"
#include "version_info.h"

namespace packaging {

struct BuildOptions {
  std::string projector;
  std::string song;      // empty: no music
  std::string player;    // empty: the embedded player image
  std::string launcher;  // empty: the embedded launcher image of the variant
  std::string icon;      // empty: the launcher keeps its own picture
  launcher_resources::VersionFields version;  // none given: the launcher carries no version information
  std::string output;
  std::string title;     // UTF-8
  uint8_t musicMode = core::kMusicNone;
  uint8_t placementMode = core::kPlaceCentre;
  int32_t x = 0;
  int32_t y = 0;
  bool maximize = false;
  std::optional<Variant> variant;  // none: six, or the --launcher file's
  int codePage = kDefaultCodePage;
  // An extension record, which only our launcher reads: the supervision
  // limit (core::kRunLimitDefault: none given) and the folder whose files
  // go beside the projector (empty: none). Neither given: no record.
  uint32_t runLimit = core::kRunLimitDefault;
  std::string include;
};

// The title rule both front ends ask: the UTF-8 title must be text, every
// character must have a place in the code page, and the bytes must leave
// room for the header field's NUL. Each front end words the problem itself.
enum class TitleProblem { kNone, kNotUtf8, kNotInCodePage, kTooLong };
constexpr size_t kLongestTitle = core::kTitleFieldSize - 1;  // bytes

struct TitleCheck {
  TitleProblem problem = TitleProblem::kNone;
  std::string ansi;       // the title in the code page, as far as it could be written
  std::string offending;  // kNotInCodePage: the first character the page lacks, as UTF-8
};
TitleCheck CheckTitle(const std::string& utf8, int codePage);

// What was written, for the line that says so.
struct BuildSummary {
  Variant variant = Variant::kSix;  // a --launcher file decides it
  bool music = false;
  SongFormat songFormat = SongFormat::kMidi;  // told by the song's content
  ProjectorCheck projector;                   // what the projector is, for the notes on it
};

// "song played in a loop, MP3" or "song played once, WAV, player 'x.exe'": what the author chose.
std::string DescribeMusic(const BuildOptions& options, const BuildSummary& summary);

// `progress` may be null.
bool BuildPackage(const BuildOptions& options, const BuiltInImages& images, WriteProgress* progress,
                  BuildSummary* summary, std::string* error);

}  // namespace packaging
