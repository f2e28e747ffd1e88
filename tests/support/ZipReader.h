/*
 * Turns an archive in memory into a map from entry name to contents and compression facts, and
 * decodes base64 text. libzip supplies the bytes, method and sizes, while the flags come from a
 * separate walk over the raw local headers; the two are joined by entry name. An archive that
 * libzip refuses gives an empty map.
 */
#pragma once
#include <zip.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tival::test {

// An archive read back with libzip: each entry's bytes and its compression,
// and the deflate level class its local header announces (bits 1–2 of the
// general-purpose flags: 0 normal, 1 maximum, 2 fast, 3 super fast).
struct ReadEntry {
  std::string bytes;
  std::uint16_t method = 0;
  int levelClass = -1;
  std::uint64_t compressedSize = 0;
};

inline std::map<std::string, ReadEntry> readZip(std::string_view archive) {
  std::map<std::string, ReadEntry> out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip) {
    // A successful open hands the source to the archive, which frees it on closing; only after a
    // failed open is it still ours to free.
    if (source) zip_source_free(source);
    return out;
  }
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(archive[at]) |
                                      (static_cast<unsigned char>(archive[at + 1]) << 8));
  };
  const auto u32 = [&](std::size_t at) { return std::uint32_t{u16(at)} | (std::uint32_t{u16(at + 2)} << 16); };
  // Local headers in order: the flags of each, by name.
  std::map<std::string, int> levels;
  // A local header has 30 fixed bytes, then the name, the extra field and the compressed data, so
  // the next header is found by adding all four lengths. The walk ends at the first other
  // signature, normally the central directory. Flags of 0x0002 give level class 1.
  for (std::size_t at = 0; at + 30 <= archive.size() && u32(at) == 0x04034b50u;) {
    const std::uint16_t nameLength = u16(at + 26), extraLength = u16(at + 28);
    const std::string name(archive.substr(at + 30, nameLength));
    levels[name] = (u16(at + 6) >> 1) & 3;
    at += 30 + nameLength + extraLength + u32(at + 18);
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    ReadEntry entry;
    entry.method = st.comp_method;
    entry.compressedSize = st.comp_size;
    entry.bytes.resize(st.size);
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (file) {
      zip_fread(file, entry.bytes.data(), st.size);
      zip_fclose(file);
    }
    entry.levelClass = levels.count(st.name) ? levels[st.name] : -1;
    out[st.name] = std::move(entry);
  }
  zip_close(zip);
  return out;
}

// Collects six bits per character and emits a byte once eight are there. The first character
// outside the alphabet, "=" included, ends the decoding: "TWE=" gives "Ma", and the two bits left
// over are dropped.
inline std::string base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  int bits = 0, buffer = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    buffer = (buffer << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace tival::test
