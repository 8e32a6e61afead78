/*
 * Turns a package report into what `show` prints, either as aligned text for people or as JSON for
 * scripts. Both formats go through the report in the same order: file and size, launcher, icon
 * group, version information, then one block per reading, and finally the overall verdict. Each
 * reading block holds the header fields, segments, projector, music, extension, trailing bytes,
 * signature and breaches. In the text output, strings read from the file pass through
 * PrintableText. In the JSON output they stay raw, and the dumper's replace handler covers bytes
 * that are not UTF-8; parts that are absent or unread become null there.
 */
#include "report_format.h"

#include <stdio.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include "codepage.h"
#include "hex_text.h"
#include "song_file.h"
#include "utf8.h"

namespace packtool {

using core::VariantLongName;
using core::VariantName;
using packaging::BreachBits;
using packaging::BreachId;
using packaging::BreachText;
using packaging::CertificateTable;
using packaging::DecodeAnsi;
using packaging::ExtensionFile;
using packaging::ExtensionReport;
using packaging::IconPicture;
using packaging::IconReport;
using packaging::MusicReport;
using packaging::PackageReading;
using packaging::PackageReport;
using packaging::DescribeProjector;
using packaging::MachineText;
using packaging::PlayerName;
using packaging::ProjectorCheck;
using packaging::ProjectorKindId;
using packaging::ProjectorNotes;

namespace {

// Keeps the fields in the order they are written, as people read them.
using Json = nlohmann::ordered_json;

// Any mode that is neither none nor once is described as a loop, e.g. 7 reads "music, played in a
// loop"; the caller prints the raw number beside it, so the odd value still shows.
const char* MusicModeMeaning(uint8_t mode) {
  if (mode == core::kMusicNone) return "no music";
  return mode == core::kMusicOnce ? "music, played once" : "music, played in a loop";
}

// Any value other than centre and at falls to the last description, so an unexpected mode is shown
// as left where the projector puts it.
const char* PlacementMeaning(uint8_t mode) {
  if (mode == core::kPlaceCentre) return "centred on the desktop";
  return mode == core::kPlaceAt ? "moved to X, Y" : "left where the projector puts it";
}

}  // namespace

// Control characters would break the one-field-per-line layout, and the C1
// and bidirectional ones would let a crafted file steer the terminal or
// disguise a text; bytes that are no UTF-8 (a POSIX name) are shown, never sent.
std::string PrintableText(const std::string& utf8) {
  std::string text;
  for (size_t at = 0; at < utf8.size();) {
    uint32_t codePoint = 0;
    // DecodeUtf8 gives the byte length of one code point, or 0 when the bytes there are no valid
    // UTF-8; then only that one byte is escaped and skipped, so decoding picks up again at the
    // next byte.
    size_t length = core::DecodeUtf8(utf8.data() + at, utf8.size() - at, &codePoint);
    if (length == 0) {
      text += "\\x" + core::HexText(reinterpret_cast<const uint8_t*>(&utf8[at]), 1);
      length = 1;
    } else if (!core::IsControlCharacter(codePoint)) {
      text.append(utf8, at, length);
    } else if (codePoint < 0x80) {
      uint8_t byte = static_cast<uint8_t>(codePoint);
      text += "\\x" + core::HexText(&byte, 1);
    } else {
      // Every control character past ASCII lies below U+10000.
      uint8_t units[2] = {static_cast<uint8_t>(codePoint >> 8), static_cast<uint8_t>(codePoint)};
      text += "\\u" + core::HexText(units, 2);
    }
    at += length;
  }
  return text;
}

namespace {

std::string Number(uint64_t value) { return std::to_string(value); }

// Built from the title as a C string, so it ends at the first NUL, and the byte count shown later
// counts only the bytes before it.
std::string Title(const core::PackageHeader& header) { return std::string(header.title); }

void AppendLine(std::string* text, const char* label, const std::string& value) {
  char padded[32];
  // The label is padded to 20 columns after two spaces so values line up; a longer label pushes
  // its value right, and snprintf cuts anything past 31 characters in all, i.e. labels over 29
  // characters.
  snprintf(padded, sizeof padded, "  %-20s", label);
  *text += padded + value + "\n";
}

uint64_t TrailingBytes(const PackageReport& report, const PackageReading& reading) {
  return reading.UnknownTrailingBytes(report.fileSize);
}

// The link time in the launcher's headers tells one build of ours from another.
std::string LinkTimeText(uint32_t linkTime) {
  // The 32-bit link time is read as seconds since the Unix epoch, in UTC; gmtime returns null when
  // it cannot convert the value, which is shown as "?".
  time_t seconds = static_cast<time_t>(linkTime);
  const struct tm* utc = gmtime(&seconds);
  if (utc == nullptr) return "?";
  char text[32];
  // E.g. a link time of 0 gives "1970-01-01T00:00:00Z"; the 32-byte buffer holds this 20-character
  // form.
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
  return text;
}

// Produces one of three lines: a foreign launcher, a recognised one from elsewhere (its origin
// escaped, as it may be a file name), or ours with the build time when the link time is nonzero.
std::string LauncherText(const PackageReport& report) {
  if (!report.launcherRecognised) {
    std::string text = "launcher: foreign image, none of this packtool's";
    // More than one reading means that neither a recognised launcher nor a given variant chose the
    // offset, so the file was read at each variant's offset.
    return text + (report.readings.size() > 1 ? "; read at both package offsets\n" : "\n");
  }
  std::string text = std::string("launcher: ") + VariantLongName(report.recognisedVariant);
  if (!report.launcherOurs) return text + " (" + PrintableText(report.launcherOrigin) + ")\n";
  text += ", ours (" + report.launcherOrigin;
  if (report.launcherLinkTime != 0) text += ", build linked " + LinkTimeText(report.launcherLinkTime);
  return text + ")\n";
}

// The padding line comes first, and only when padding is nonzero. The certificate line then
// gathers each oddity in parentheses, e.g. offset 5000, length 800 and 16 trailing bytes give
// "offset 5000, length 800 (16 bytes after it, ignored), Authenticode signature".
void AppendSignatureText(const CertificateTable& table, std::string* text) {
  if (!table.present) {
    AppendLine(text, "signature", "none");
    return;
  }
  if (table.padding != 0) {
    AppendLine(text, "padding", "offset " + Number(table.contentEnd) + ", length " + Number(table.padding) +
                                    " (zeros before the certificate table)");
  }
  std::string where = "offset " + Number(table.offset) + ", length " + Number(table.length);
  if (table.overlapsPackage) where += " (starts inside the package)";
  if (table.bytesPastFileEnd != 0) where += " (" + Number(table.bytesPastFileEnd) + " bytes past the end of the file)";
  if (table.bytesAfterTable != 0) where += " (" + Number(table.bytesAfterTable) + " bytes after it, ignored)";
  AppendLine(text, "certificate table", where + ", Authenticode signature");
}

Json SignatureJson(const CertificateTable& table) {
  // No table gives null. Otherwise every field is written, even when zero, so scripts can read
  // them without testing for their presence.
  if (!table.present) return nullptr;
  return {{"offset", table.offset},
          {"length", table.length},
          {"padding_offset", table.contentEnd},
          {"padding", table.padding},
          {"overlaps_package", table.overlapsPackage},
          {"bytes_past_file_end", table.bytesPastFileEnd},
          {"bytes_after_table", table.bytesAfterTable}};
}

// The launcher starts the projector as a Windows program; show says what it
// is, whatever it is, and leaves the package's validity to the layout's rules.
std::string ProjectorText(const ProjectorCheck& projector) {
  std::string text = DescribeProjector("it", projector);
  // A projector the launcher refuses gets only its description and this verdict; the notes are
  // added only for one it accepts.
  if (!projector.Accepted()) return text + "; the launcher cannot start it";
  for (const std::string& note : ProjectorNotes("it", projector)) text += "; " + note;
  return text;
}

Json ProjectorJson(const PackageReading& reading) {
  // Null when the projector was not read. Below, "machine" is null when the machine value is 0,
  // instead of naming a machine.
  if (!reading.projectorRead) return nullptr;
  const ProjectorCheck& projector = reading.projector;
  Json notes = Json::array();
  for (const std::string& note : ProjectorNotes("it", projector)) notes.push_back(note);
  Json machine = projector.machine != 0 ? Json(MachineText(projector.machine)) : Json(nullptr);
  return {{"kind", ProjectorKindId(projector.kind)},
          {"starts", projector.Accepted()},
          {"machine", machine},
          {"text", DescribeProjector("it", projector)},
          {"notes", notes}};
}

std::string SongText(const MusicReport& music) {
  // The fixed "unknown: it " is completed by core's kNotASong text.
  if (!music.songKnown) return std::string("unknown: it ") + core::kNotASong;
  return core::SongFormatName(music.songFormat);
}

std::string PlayerText(const MusicReport& music) {
  if (!music.playerBuiltIn) return "another image, none of this packtool's players";
  std::string text = "built-in " + PlayerName(music.playerFormat);
  // The mismatch clause is added only when the song format is known and the built-in player does
  // not play it; it names the player rebase would give the package for that format.
  if (!music.songKnown || music.PlayerPlaysSong()) return text;
  return text + ", which does not play " + core::SongFormatName(music.songFormat) +
         " songs: rebase gives the package the " + PlayerName(music.songFormat);
}

Json MusicJson(const MusicReport& music) {
  // Null when the music was not read. Fields that depend on an unknown song or a foreign player
  // are null rather than false, and "player_plays_song" needs both to be known.
  if (!music.read) return nullptr;
  Json songFormat = music.songKnown ? Json(core::SongFormatName(music.songFormat)) : Json(nullptr);
  Json playerFormat = music.playerBuiltIn ? Json(core::SongFormatName(music.playerFormat)) : Json(nullptr);
  Json plays = music.songKnown && music.playerBuiltIn ? Json(music.PlayerPlaysSong()) : Json(nullptr);
  return {{"song_format", songFormat},
          {"player_built_in", music.playerBuiltIn},
          {"player_format", playerFormat},
          {"player_plays_song", plays}};
}

// "90 s", "10 min" ... as an author gave it, in whole seconds.
std::string RunLimitText(uint32_t runLimit) {
  // The two sentinel values are checked before the number is printed, e.g. 90 gives "90 s".
  if (runLimit == core::kRunLimitDefault) return "the launcher's own two minutes";
  if (runLimit == core::kRunLimitNone) return "none: until the projector ends";
  return Number(runLimit) + " s";
}

Json RunLimitJson(uint32_t runLimit) {
  // "max_run" is null for the launcher's default, the string "none" for no limit, and otherwise
  // the number of seconds, so scripts must expect three types.
  if (runLimit == core::kRunLimitDefault) return nullptr;
  if (runLimit == core::kRunLimitNone) return "none";
  return runLimit;
}

// Stable identifiers for scripts, while ExtensionVerdictText supplies the wording for people.
const char* ExtensionStateId(core::ExtensionVerdict verdict) {
  switch (verdict) {
    case core::kExtensionValid: return "valid";
    case core::kExtensionAbsent: return "none";
    case core::kExtensionForeign: return "not_ours";
    case core::kExtensionUnknownVersion: return "unknown_version";
    case core::kExtensionCut: return "cut";
    case core::kExtensionBadChecksum: return "bad_checksum";
    case core::kExtensionMalformed: return "malformed";
    case core::kExtensionOverLimits: return "over_limits";
    case core::kExtensionBadName: return "refused_name";
  }
  // Reached only if the verdict holds a value that none of the cases names.
  return "";
}

// Absent and foreign extensions print nothing. Any other unsound verdict prints one line with its
// reason, and a refused name is quoted and escaped. A sound extension prints its span, its run
// limit and one line per file.
void AppendExtensionText(const ExtensionReport& extension, std::string* text) {
  if (extension.verdict == core::kExtensionAbsent) return;
  if (!extension.Sound()) {
    // Bytes that are not ours (a signature, say) need no word here.
    if (extension.verdict == core::kExtensionForeign) return;
    std::string why = core::ExtensionVerdictText(extension.verdict);
    if (extension.verdict == core::kExtensionBadName) {
      why += ": \"" + PrintableText(extension.faultName) + "\", " + core::BundleNameFaultText(extension.nameFault);
    }
    AppendLine(text, "extension", "offset " + Number(extension.offset) + ": " + why +
                                      "; our launcher ignores it and runs the package without it");
    return;
  }
  AppendLine(text, "extension", "offset " + Number(extension.offset) + ", length " + Number(extension.length) +
                                    ", read by our launcher only");
  // The two extra leading spaces nest these labels under the "extension" line.
  AppendLine(text, "  max run", RunLimitText(extension.runLimit));
  for (const ExtensionFile& file : extension.files) {
    AppendLine(text, "  file", "\"" + PrintableText(file.name) + "\", offset " + Number(file.offset) + ", length " +
                                   Number(file.length));
  }
}

Json ExtensionJson(const ExtensionReport& extension) {
  // Unlike the text output, JSON always writes an extension object, including the "none" and
  // "not_ours" states; length, max_run and files are added only when it is sound.
  Json json = {{"state", ExtensionStateId(extension.verdict)}, {"offset", extension.offset}};
  if (!extension.Sound()) {
    json["why"] = core::ExtensionVerdictText(extension.verdict);
    if (extension.verdict == core::kExtensionBadName) {
      json["refused_name"] = extension.faultName;
      json["name_fault"] = core::BundleNameFaultText(extension.nameFault);
    }
    return json;
  }
  Json files = Json::array();
  for (const ExtensionFile& file : extension.files) {
    files.push_back({{"name", file.name}, {"offset", file.offset}, {"length", file.length}});
  }
  json["length"] = extension.length;
  json["max_run"] = RunLimitJson(extension.runLimit);
  json["files"] = files;
  return json;
}

// Lists one reading: the header fields in the order they are laid out, the segments, what was
// found in the projector, song, player and extension, the trailing bytes and the signature, then
// the verdict at this offset.
void AppendReadingText(const PackageReport& report, const PackageReading& reading, int codePage,
                       std::string* text) {
  const core::PackageHeader& h = reading.header;
  *text += "package at offset " + Number(reading.packageOffset) + " (" + VariantLongName(reading.variant) +
           "), " + Number(reading.headerAvailable) + " of 288 header bytes present\n";
  AppendLine(text, "music mode", Number(h.musicMode) + " (" + MusicModeMeaning(h.musicMode) + ")");
  AppendLine(text, "projector length", Number(h.projectorLength));
  // With no music, the song length is still printed, marked as not used, so an odd value stays
  // visible.
  AppendLine(text, "song length", Number(h.songLength) + (h.musicMode == core::kMusicNone ? " (not used)" : ""));
  AppendLine(text, "reserved 9", Number(h.reserved9));
  AppendLine(text, "reserved 10", Number(h.reserved10));
  AppendLine(text, "placement mode", Number(h.placementMode) + " (" + PlacementMeaning(h.placementMode) + ")");
  AppendLine(text, "x", std::to_string(h.x));
  AppendLine(text, "y", std::to_string(h.y));
  AppendLine(text, "maximise flag", Number(h.maximizeFlag) + (h.maximizeFlag ? " (maximised)" : " (normal)"));
  AppendLine(text, "reserved 21..24", core::HexText(h.reserved21, 4, " "));
  AppendLine(text, "reserved 25..28", core::HexText(h.reserved25, 4, " "));
  AppendLine(text, "reserved 29", Number(h.reserved29));
  AppendLine(text, "reserved 30..31", core::HexText(h.skipped30, 2, " "));
  std::string title = Title(h);
  // The title is decoded from the given code page before it is escaped; the byte count is that of
  // the raw title, not of the decoded text.
  AppendLine(text, "window title", "\"" + PrintableText(DecodeAnsi(title, codePage)) + "\" (" +
                                       Number(title.size()) + " bytes, code page " + std::to_string(codePage) + ")");
  *text += "  segments\n";
  // The header line is fixed at 288 bytes from the package offset, whatever part of it the file
  // actually holds; after it come the reading's segments, at most three.
  AppendLine(text, "  header", "offset " + Number(reading.packageOffset) + ", length 288");
  for (int i = 0; i < reading.segmentCount; ++i) {
    const core::Segment& segment = reading.segments[i];
    AppendLine(text, (std::string("  ") + segment.fileName).c_str(),
               "offset " + Number(segment.offset) + ", length " + Number(segment.length));
  }
  // ml.dat is no stored segment: the launcher writes the loop flag character derived from the
  // music mode, so it has no offset or length.
  if (core::HasMusic(h)) {
    AppendLine(text, "  ml.dat", std::string("\"") + core::LoopFlagCharacter(h.musicMode) +
                                     "\" (written by the launcher, not stored)");
  }
  if (reading.projectorRead) AppendLine(text, "projector", ProjectorText(reading.projector));
  if (reading.music.read) {
    AppendLine(text, "song", SongText(reading.music));
    AppendLine(text, "player", PlayerText(reading.music));
  }
  AppendExtensionText(reading.extension, text);
  AppendLine(text, "after the segments", Number(TrailingBytes(report, reading)) + " bytes (ignored)");
  AppendSignatureText(reading.signature, text);
  // A valid reading ends with a single line; otherwise the breaches are listed in the order of the
  // rules they break, as BreachBits gives them.
  if (reading.Valid()) {
    *text += "  valid package at this offset\n";
    return;
  }
  *text += "  breaches\n";
  for (uint32_t bit : BreachBits(reading.breaches)) *text += std::string("    - ") + BreachText(bit) + "\n";
}

Json ByteArray(const uint8_t* bytes, size_t count) {
  // Reserved bytes go out as a list of numbers, so each byte keeps its own value in the JSON.
  Json array = Json::array();
  for (size_t i = 0; i < count; ++i) array.push_back(bytes[i]);
  return array;
}

// The title is given three ways, decoded text, raw bytes as hex and the code page used, so a
// script can decode it again with another code page; the loop flag is null without music.
Json ReadingJson(const PackageReport& report, const PackageReading& reading, int codePage) {
  const core::PackageHeader& h = reading.header;
  std::string title = Title(h);
  Json header = {
      {"music_mode", h.musicMode},
      {"projector_length", h.projectorLength},
      {"song_length", h.songLength},
      {"reserved_9", h.reserved9},
      {"reserved_10", h.reserved10},
      {"placement_mode", h.placementMode},
      {"x", h.x},
      {"y", h.y},
      {"maximize_flag", h.maximizeFlag},
      {"reserved_21", ByteArray(h.reserved21, 4)},
      {"reserved_25", ByteArray(h.reserved25, 4)},
      {"reserved_29", h.reserved29},
      {"reserved_30", ByteArray(h.skipped30, 2)},
      {"title", DecodeAnsi(title, codePage)},
      {"title_bytes", core::HexText(reinterpret_cast<const uint8_t*>(title.data()), title.size())},
      {"title_code_page", codePage},
  };
  Json segments = Json::array();
  for (int i = 0; i < reading.segmentCount; ++i) {
    const core::Segment& segment = reading.segments[i];
    segments.push_back({{"name", segment.fileName}, {"offset", segment.offset}, {"length", segment.length}});
  }
  Json breaches = Json::array();
  for (uint32_t bit : BreachBits(reading.breaches)) breaches.push_back({{"id", BreachId(bit)}, {"text", BreachText(bit)}});
  Json loopFlag = nullptr;
  if (core::HasMusic(h)) loopFlag = std::string(1, core::LoopFlagCharacter(h.musicMode));
  return {
      {"variant", VariantName(reading.variant)},
      {"package_offset", reading.packageOffset},
      {"launcher_known", reading.launcherKnown},
      {"header_bytes_present", reading.headerAvailable},
      {"header", header},
      {"segments", segments},
      {"loop_flag", loopFlag},
      {"projector", ProjectorJson(reading)},
      {"music", MusicJson(reading.music)},
      {"extension", ExtensionJson(reading.extension)},
      {"trailing_bytes", TrailingBytes(report, reading)},
      {"signature", SignatureJson(reading.signature)},
      {"valid", reading.Valid()},
      {"breaches", breaches},
  };
}

const char* PictureName(IconPicture picture) {
  // kUnknown, and any value the switch does not name, falls through to "unknown".
  switch (picture) {
    case IconPicture::kBuiltIn: return "built-in";
    case IconPicture::kOther: return "other";
    case IconPicture::kUnknown: break;
  }
  return "unknown";
}

const char* PictureMeaning(IconPicture picture) {
  // As with PictureName, kUnknown and any unnamed value fall through to the last meaning.
  switch (picture) {
    case IconPicture::kBuiltIn: return "the launcher's built-in picture";
    case IconPicture::kOther: return "another picture than the launcher's built-in one";
    case IconPicture::kUnknown: break;
  }
  return "a picture that cannot be compared, as the launcher is unknown";
}

void AppendIconText(const IconReport& icon, std::string* text) {
  if (!icon.read) {
    *text += "icon: none (" + icon.problem + ")\n";
    return;
  }
  *text += std::string("icon: ") + launcher_resources::kMainIconName + ", " + Number(icon.slots.size()) + " images, " +
           PictureMeaning(icon.picture) + "\n";
  for (const launcher_resources::IconSlot& slot : icon.slots) {
    // Each image is labelled by its size, e.g. a 32 by 32 slot at 4 bits reads "32x32" then "4
    // bits per pixel, ..."; only a count of 1 takes the singular "bit".
    AppendLine(text, (Number(slot.width) + "x" + Number(slot.height)).c_str(),
               Number(slot.bitCount) + (slot.bitCount == 1 ? " bit" : " bits") + " per pixel, " + Number(slot.size) + " bytes at offset " +
                   Number(slot.fileOffset));
  }
}

Json IconJson(const IconReport& icon) {
  // An unread group gives a null "group" with the problem text, and no picture or images keys.
  if (!icon.read) return {{"group", nullptr}, {"problem", icon.problem}};
  Json images = Json::array();
  for (const launcher_resources::IconSlot& slot : icon.slots) {
    images.push_back({{"width", slot.width},
                      {"height", slot.height},
                      {"bits_per_pixel", slot.bitCount},
                      {"offset", slot.fileOffset},
                      {"length", slot.size}});
  }
  return {{"group", launcher_resources::kMainIconName}, {"picture", PictureName(icon.picture)}, {"images", images}};
}

// Three states: no version resource, one that could not be read (with its problem), and a readable
// one whose key and value strings, taken from the file, are escaped.
void AppendVersionText(const launcher_resources::LauncherVersion& version, std::string* text) {
  if (!version.present) {
    *text += "version information: none\n";
    return;
  }
  if (!version.readable) {
    *text += "version information: unreadable (" + version.problem + ")\n";
    return;
  }
  const launcher_resources::VersionInfo& info = version.info;
  *text += "version information: file " + launcher_resources::VersionText(info.fileVersion) + ", product " +
           launcher_resources::VersionText(info.productVersion) + ", language " + Number(info.language) +
           ", code page " + Number(info.codePage) + "\n";
  for (const launcher_resources::VersionString& s : info.strings) {
    AppendLine(text, PrintableText(s.key).c_str(), "\"" + PrintableText(s.value) + "\"");
  }
}

Json VersionJson(const launcher_resources::LauncherVersion& version) {
  if (!version.present) return nullptr;
  if (!version.readable) return {{"problem", version.problem}};
  const launcher_resources::VersionInfo& info = version.info;
  Json strings = Json::object();
  // The strings become one object keyed by their keys, so when a key repeats, a later value
  // replaces the earlier one.
  for (const launcher_resources::VersionString& s : info.strings) strings[s.key] = s.value;
  return {{"file_version", launcher_resources::VersionText(info.fileVersion)},
          {"product_version", launcher_resources::VersionText(info.productVersion)},
          {"language", info.language},
          {"code_page", info.codePage},
          {"strings", strings}};
}

}  // namespace

std::string FormatReportText(const std::string& path, const PackageReport& report, int codePage) {
  std::string text = "file: " + PrintableText(path) + " (" + Number(report.fileSize) + " bytes)\n";
  text += LauncherText(report);
  AppendIconText(report.icon, &text);
  AppendVersionText(report.version, &text);
  for (const PackageReading& reading : report.readings) AppendReadingText(report, reading, codePage, &text);
  // report.Valid() needs exactly one reading, so a report read at both offsets prints "valid: no"
  // even when one of those readings is valid.
  text += report.Valid() ? "valid: yes\n" : "valid: no\n";
  return text;
}

std::string FormatReportJson(const std::string& path, const PackageReport& report, int codePage) {
  // When the launcher is not recognised, only known, ours and build are written; variant, origin
  // and digest appear only for a recognised one.
  Json launcher = {{"known", false}, {"ours", false}, {"build", nullptr}};
  if (report.launcherRecognised) {
    Json build = nullptr;
    // The build time is given only for our launcher with a nonzero link time, matching the text
    // output.
    if (report.launcherOurs && report.launcherLinkTime != 0) build = LinkTimeText(report.launcherLinkTime);
    launcher = {{"known", true},
                {"variant", VariantName(report.recognisedVariant)},
                {"origin", report.launcherOrigin},
                {"ours", report.launcherOurs},
                {"build", build},
                {"digest", report.launcherDigest}};
  }
  Json readings = Json::array();
  for (const PackageReading& reading : report.readings) readings.push_back(ReadingJson(report, reading, codePage));
  Json json = {{"file", path},
               {"size", report.fileSize},
               {"launcher", launcher},
               {"icon", IconJson(report.icon)},
               {"version", VersionJson(report.version)},
               {"readings", readings},
               {"valid", report.Valid()}};
  // A path need not be UTF-8 on POSIX: its stray bytes are shown as U+FFFD
  // instead of making the output no JSON at all.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace packtool
