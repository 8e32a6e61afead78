// SHA-256 (FIPS 180-4), by hand: packtool names known launcher images by
// their digest, and no Debian-packaged digest library builds for the MinGW
// tree (OpenSSL, nettle and libgcrypt are packaged for the host only).
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

constexpr size_t kSha256Size = 32;

class Sha256 {
 public:
  Sha256();
  void Add(const uint8_t* bytes, size_t count);
  // Ends the computation.
  void Finish(uint8_t digest[kSha256Size]);

 private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pendingCount_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace core
