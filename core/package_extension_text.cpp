// The texts of the record's verdicts and of the name faults, apart from the
// reader so that the launcher, which never shows them, does not carry them.
#include "package_extension.h"

namespace core {

// Maps each BundleNameFault and ExtensionVerdict value to a fixed English text through one switch
// apiece, with an empty string left for a value outside the enum. The static_assert ties the "160
// characters" in the kNameTooLong text to kMaxBundleNameLength, so changing the limit stops the
// build until the text is changed with it.
static_assert(kMaxBundleNameLength == 160, "the name fault's text gives the limit");

// Each fault text is worded about one file ("its name ...", "a part of its name ..."), not as a
// sentence that stands alone.
const char* BundleNameFaultText(BundleNameFault fault) {
  switch (fault) {
    case kNameOk: return "a sound name";
    case kNameEmpty: return "its name is empty";
    case kNameTooLong: return "its name is longer than 160 characters";
    case kNameAbsolute: return "its name is not relative: it starts with a slash or a drive";
    case kNameEmptyPart: return "its name has an empty folder name in it";
    case kNameDotPart: return "its name has a \".\" or \"..\" part";
    case kNameBadCharacter: return "its name has a character Windows refuses in file names (\\ : * ? \" < > |), a control character or one outside ASCII";
    case kNameTrailingDotOrSpace: return "a part of its name ends in a dot or blank, which Windows drops";
    case kNameDevice: return "a part of its name is a device name of Windows (CON, PRN, AUX, NUL, COM1, LPT1 and the like)";
    case kNameReserved: return "its name is one the launcher's instance folder already uses";
    case kNameCollides: return "Windows takes its name for another file's, or for a folder another file needs";
  }
  // Reached only for a value that matches no enumerator, such as an integer cast to the enum.
  return "";
}

// The verdict texts are noun phrases, and kExtensionAbsent reads "none" rather than a sentence.
const char* ExtensionVerdictText(ExtensionVerdict verdict) {
  switch (verdict) {
    case kExtensionValid: return "valid";
    case kExtensionAbsent: return "none";
    case kExtensionForeign: return "not an extension record";
    case kExtensionUnknownVersion: return "an extension record of an unknown version";
    case kExtensionCut: return "an extension record cut short by the end of the file";
    case kExtensionBadChecksum: return "an extension record whose checksum does not match";
    case kExtensionMalformed: return "an extension record whose fields contradict each other";
    case kExtensionOverLimits: return "an extension record over the bundle's limits";
    case kExtensionBadName: return "an extension record with a file name the launcher refuses";
  }
  // Reached only for a value that matches no enumerator, such as an integer cast to the enum.
  return "";
}

}  // namespace core
