// The texts of the record's verdicts and of the name faults, apart from the
// reader so that the launcher, which never shows them, does not carry them.
#include "package_extension.h"

namespace core {

static_assert(kMaxBundleNameLength == 160, "the name fault's text gives the limit");

const char* BundleNameFaultText(BundleNameFault fault) {
  switch (fault) {
    case kNameOk: return "a sound name";
    case kNameEmpty: return "an empty name";
    case kNameTooLong: return "a name longer than 160 characters";
    case kNameAbsolute: return "not a relative name";
    case kNameEmptyPart: return "an empty folder name in it";
    case kNameDotPart: return "a \".\" or \"..\" in it";
    case kNameBadCharacter: return "a character Windows refuses in file names, or one outside ASCII";
    case kNameTrailingDotOrSpace: return "a dot or blank at the end of a part, which Windows drops";
    case kNameDevice: return "a device name of Windows";
    case kNameReserved: return "a name the launcher's instance folder already uses";
    case kNameCollides: return "the same name as another file, or a file where another needs a folder";
  }
  return "";
}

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
  return "";
}

}  // namespace core
