/*
 * Packs three bytes at a time into four characters of a string sized up front, then handles a tail
 * of one or two bytes.
 */
#include "util/Base64.h"

#include <cstdint>

namespace tival {

std::string base64Encode(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Prefilling with '='
  // leaves the padding in place wherever the tail writes nothing.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  char* o = out.data();
  for (std::size_t i = 0; i < whole; i += 3, o += 4) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    o[0] = ALPHABET[v >> 18];
    o[1] = ALPHABET[(v >> 12) & 63];
    o[2] = ALPHABET[(v >> 6) & 63];
    o[3] = ALPHABET[v & 63];
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    // Absent bytes count as zero bits, so "M" becomes "TQ==" and "Ma" becomes "TWE=".
    std::uint32_t v = std::uint32_t{in[whole]} << 16;
    if (rest == 2) v |= std::uint32_t{in[whole + 1]} << 8;
    o[0] = ALPHABET[v >> 18];
    o[1] = ALPHABET[(v >> 12) & 63];
    if (rest == 2) o[2] = ALPHABET[(v >> 6) & 63];
  }
  return out;
}

}  // namespace tival
