/*
 * Compares SHA-256 digests with known values, first for input given in one call and then for the
 * same million bytes fed in pieces of different sizes.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/Sha256.h"

namespace tival {
namespace {

TEST(Sha256Test, StandardVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The inputs are 0, 3, 56, 112 and 1000000 bytes long. At 56 bytes the padding's marker byte and
  // 8-byte length no longer fit the first 64-byte block, so a second one is needed.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
}

// Pieces that end inside a block, exactly at its end and across several
// blocks give the digest of the whole.
TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  const std::string whole(1000000, 'a');
  for (std::size_t piece : {1u, 55u, 63u, 64u, 65u, 1000u, 4099u}) {
    Sha256 hash;
    // The last piece may be shorter, since substr stops at the end: pieces of 4099 leave 3943
    // bytes.
    for (std::size_t at = 0; at < whole.size(); at += piece) hash.update(std::string_view(whole).substr(at, piece));
    std::string hex;
    for (std::uint8_t b : hash.finish()) {
      static const char* digits = "0123456789abcdef";
      // The high half comes first, so the byte 0xcd becomes "cd".
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    EXPECT_EQ(hex, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0") << piece;
  }
}

}  // namespace
}  // namespace tival
