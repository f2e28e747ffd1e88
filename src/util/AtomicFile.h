#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tival {

// Replaces `path` with `data` as a whole: the bytes go to a temporary file in
// the same folder, which is flushed and then renamed over the target. A
// failure at any point leaves the previous file untouched and removes the
// temporary. Returns true on success; on failure `error` (if given) receives
// a one-line description.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::string* error = nullptr);

// Reads a whole file; returns false with a description when it cannot.
bool readWholeFile(const std::filesystem::path& path, std::string& out,
                   std::string* error = nullptr);

}  // namespace tival
