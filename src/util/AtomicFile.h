#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tival {

// Read limits, checked before a byte is read. A fountain or recovery file of
// a two-hour show with every cell stored stays far below its limit (about
// 60 bytes per cell, 4.5 million cells); the others are text files that
// hold a few thousand lines at most.
inline constexpr std::uintmax_t MAX_DOCUMENT_FILE_BYTES = 512ull * 1024 * 1024;  // fountain, recovery
inline constexpr std::uintmax_t MAX_RANGE_FILE_BYTES = 64ull * 1024 * 1024;
inline constexpr std::uintmax_t MAX_TEXT_FILE_BYTES = 64ull * 1024 * 1024;       // CSV, lyrics, CTL

// Replaces `path` with `data` as a whole: the bytes go to a temporary file in
// the same folder, which is flushed and then renamed over the target, and
// the folder is flushed so that the rename itself survives a power cut. The
// new file keeps the permission bits of the one it replaces. When `path` is a
// symbolic link, the file it points to is replaced and the link stays, as
// editors do. A failure at any point leaves the previous file untouched and
// removes the temporary. Returns true on success; on failure `error` (if
// given) receives a one-line description.
//
// WriteFlush::Later leaves out both flushes, for copies of what is kept
// elsewhere: the file is still replaced whole or not at all, but after a
// power cut it may be the previous one.
enum class WriteFlush { ToDisk, Later };
bool writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::string* error = nullptr, WriteFlush flush = WriteFlush::ToDisk);

// The same replacement with the bytes handed over in pieces as they are
// made: `append` each, then `commit`. Flushing a large file takes longer
// than writing it into the system's cache, so with WriteFlush::ToDisk a
// helper thread flushes what is written so far every few megabytes while
// the rest is still being made, and the last flush waits only for the
// tail. Destroyed without a successful commit, the temporary is removed
// and the file is untouched. A large file replaced is freed after the
// commit on a thread of its own, so the commit does not wait for the file
// system to give its blocks back.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& path, WriteFlush flush = WriteFlush::ToDisk);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False once anything failed; the first failure is in error().
  bool isGood() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool append(std::string_view data);
  bool commit();

 private:
  struct Flusher;
  bool fail(int err);

  std::filesystem::path path_, tmp_;
  WriteFlush flush_;
  // The regular file this replaces and its size when writing began (0: none).
  std::uintmax_t replacedBytes_ = 0;
  int fd_ = -1;
  bool isCommitted_ = false;
  std::size_t unflushed_ = 0;  // bytes since the helper last was asked
  std::unique_ptr<Flusher> flusher_;
  std::string error_;
};

// Reads a whole regular file of at most `maxBytes`. Anything else (a folder,
// a device such as /dev/zero, a pipe) and anything larger is refused before
// reading, with a description in `error`; a file that grows past the limit
// while being read is refused too.
// Opens a regular file of at most `maxBytes` for reading (the checks
// `readWholeFile` makes before it reads); the descriptor, or -1 with
// `error`. `size` receives the size the file has now.
int openReadableFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string* error = nullptr,
                     std::uintmax_t* size = nullptr);
// "is too large (N bytes; the limit is M bytes)".
std::string tooLargeText(std::uintmax_t size, std::uintmax_t maxBytes);
bool readWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& out,
                   std::string* error = nullptr);

// "67108864 bytes": a size for messages.
std::string sizeText(std::uintmax_t bytes);

}  // namespace tival
