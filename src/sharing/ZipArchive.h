#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tival {

// One file of an archive: its name inside the archive and its bytes (which
// must stay alive until the archive is built).
struct ZipEntry {
  std::string name;
  std::string_view bytes;
};

// Builds a ZIP archive in memory, every entry compressed with DEFLATE at
// `level` (1–9) and its name stored as UTF-8. Nothing when the archive
// cannot be built; `error` (if given) then says why.
std::optional<std::vector<std::uint8_t>> buildZipArchive(const std::vector<ZipEntry>& entries, int level,
                                                         std::string* error = nullptr);

}  // namespace tival
