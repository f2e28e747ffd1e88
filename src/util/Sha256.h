#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tival {

// SHA-256 (FIPS 180-4), fed in pieces; used to check downloads against a
// pinned checksum before anything of them is unpacked.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  std::array<std::uint8_t, 32> finish();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace tival
