// Launcher images with real PE headers, and a signature laid out as
// Authenticode lays it out, for the packtool tests of signed and rebased
// packages. The real signing tool is tested on the real images elsewhere;
// here the layout alone is what matters, so no certificate is needed.
#pragma once
#include <stdint.h>

#include "packtool_test_support.h"

namespace packtool_test {

// A launcher image of the variant's length with PE headers: the security
// directory empty, `linkTime` in the file header, `seed` choosing the rest.
Bytes PeLauncher(core::Variant variant, uint32_t linkTime, uint8_t seed);

// A whole packaged file: launcher, header, the segments the header calls
// for (projector of pattern 1, a Windows program's headers first when its
// length leaves room for them; `song` or else a song of pattern 2; `player`).
// A song given must have the header's song length.
Bytes PackageOf(const Bytes& launcher, const core::PackageHeader& header, const Bytes& player,
                const Bytes& song = {});
core::PackageHeader MusicHeader(uint8_t musicMode, uint32_t projector, uint32_t song);

struct FakeSignature {
  uint32_t tableOffset;
  uint32_t tableLength;
  uint32_t padding;
};
// Pads to a multiple of 8 with zeros, appends a certificate table of
// `tableLength` bytes, points the security directory at it and sets the checksum.
FakeSignature Sign(Bytes* file, uint32_t tableLength);
// Points the security directory elsewhere, as a damaged file might.
void SetSecurityEntry(Bytes* file, uint32_t offset, uint32_t length);
uint32_t SecurityEntryOffset(const Bytes& file);
uint32_t ChecksumOffset(const Bytes& file);

}  // namespace packtool_test
