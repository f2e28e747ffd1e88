#include "util/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tival {
namespace fs = std::filesystem;
namespace {

std::string describeErrno(int err) { return std::strerror(err); }

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Closes a descriptor on every path out of a scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int d) : fd(d) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now and reports the result (close can report a failed write).
  bool close() {
    const int d = fd;
    fd = -1;
    return ::close(d) == 0;
  }
};

// The file a write to `path` replaces: symbolic links are followed (also a
// dangling one, whose target is created), so the link stays a link.
bool followLinks(fs::path& path, std::string* error) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return true;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) {
      setError(error, ec.message());
      return false;
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  setError(error, describeErrno(ELOOP));
  return false;
}

bool writeAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Flushes the folder's entry list, so the rename is on disk. File systems
// that cannot sync a folder say EINVAL; the rename is then as safe as they
// make it.
bool syncFolder(const fs::path& dir, int& err) {
  Descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) {
    err = errno;
    return false;
  }
  if (::fsync(d.fd) != 0 && errno != EINVAL) {
    err = errno;
    return false;
  }
  return true;
}

// Replacing a large file frees its blocks, which on a file system that
// discards freed blocks takes milliseconds per ten megabytes, inside the
// rename and the folder's flush. Held open across them, the replaced file
// is freed when this descriptor is closed: on a thread of its own.
constexpr std::uintmax_t RELEASE_ASIDE_FROM_BYTES = 1u << 20;

// The file about to be replaced, opened so that replacing it does not free
// it yet; -1 for a small one, or on a file system other than the local
// disk ones: network and user-space file systems keep a replaced file that
// is still open under a hidden name in its folder until it is closed, and
// some refuse to replace it at all.
int holdReplaced(const fs::path& path, std::uintmax_t replacedBytes) {
  if (replacedBytes < RELEASE_ASIDE_FROM_BYTES) return -1;
  struct statfs where {};
  if (::statfs(path.c_str(), &where) != 0) return -1;
  // ext2-4, XFS, Btrfs, F2FS.
  constexpr unsigned long LOCAL_DISK[] = {0xEF53, 0x58465342, 0x9123683E, 0xF2F52010};
  const auto type = static_cast<unsigned long>(where.f_type) & 0xFFFFFFFFul;
  if (std::find(std::begin(LOCAL_DISK), std::end(LOCAL_DISK), type) == std::end(LOCAL_DISK)) return -1;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

void releaseAside(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);  // no thread to spare: freed here
  }
}

}  // namespace

// Flushing in steps: from this size on, every FLUSH_STEP_BYTES written.
constexpr std::size_t EARLY_FLUSH_FROM_BYTES = 4u << 20;
constexpr std::size_t FLUSH_STEP_BYTES = 2u << 20;

// Flushes the file on a thread of its own each time it is asked.
struct AtomicFileWriter::Flusher {
  explicit Flusher(int fd) : thread([this, fd] { loop(fd); }) {}
  ~Flusher() { finish(); }

  void ask() {
    {
      std::lock_guard lock(mutex);
      ++asked;
    }
    wake.notify_one();
  }
  // Waits for the flushes asked for; the first failure's errno, or 0.
  int finish() {
    {
      std::lock_guard lock(mutex);
      isDone = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
    return failure;
  }

 private:
  void loop(int fd) {
    std::unique_lock lock(mutex);
    for (int flushed = 0;;) {
      wake.wait(lock, [&] { return isDone || asked > flushed; });
      if (asked == flushed) return;
      flushed = asked;
      lock.unlock();
      const int err = ::fdatasync(fd) == 0 ? 0 : errno;
      lock.lock();
      // A failed flush may not be reported again by the next one.
      if (err && !failure) failure = err;
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  int asked = 0;
  bool isDone = false;
  int failure = 0;
  std::thread thread;  // last: started once the rest is in place
};

AtomicFileWriter::AtomicFileWriter(const fs::path& requested, WriteFlush flush) : path_(requested), flush_(flush) {
  static std::atomic<unsigned> counter{0};
  if (!followLinks(path_, &error_)) return;
  const fs::path dir = path_.has_parent_path() ? path_.parent_path() : ".";
  // The temporary's name keeps at most 200 bytes of the target's, so a
  // target whose name is near the file system's 255-byte limit still gets one.
  std::string stem = path_.filename().string();
  if (stem.size() > 200) stem.resize(200);
  tmp_ = dir / ("." + stem + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));

  // A new file gets 0666 less the umask, as any program's; a replaced one
  // keeps its permission bits (a private 0600 file stays private).
  struct stat before {};
  const bool isReplacing = ::stat(path_.c_str(), &before) == 0;
  if (isReplacing && S_ISREG(before.st_mode)) replacedBytes_ = static_cast<std::uintmax_t>(before.st_size);
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    tmp_.clear();
    error_ = describeErrno(errno);
    return;
  }
  if (isReplacing && ::fchmod(fd_, before.st_mode & 07777) != 0) fail(errno);
}

AtomicFileWriter::~AtomicFileWriter() {
  flusher_.reset();
  if (fd_ >= 0) ::close(fd_);
  if (!isCommitted_ && !tmp_.empty()) ::unlink(tmp_.c_str());
}

bool AtomicFileWriter::fail(int err) {
  if (error_.empty()) error_ = describeErrno(err);
  return false;
}

bool AtomicFileWriter::append(std::string_view data) {
  if (!isGood()) return false;
  while (!data.empty()) {
    const std::string_view step = data.substr(0, FLUSH_STEP_BYTES);
    if (!writeAll(fd_, step)) return fail(errno);
    data.remove_prefix(step.size());
    unflushed_ += step.size();
    if (flush_ == WriteFlush::ToDisk && unflushed_ >= FLUSH_STEP_BYTES &&
        (flusher_ || unflushed_ >= EARLY_FLUSH_FROM_BYTES)) {
      if (!flusher_) {
        try {
          flusher_ = std::make_unique<Flusher>(fd_);
        } catch (const std::system_error&) {
          continue;  // no thread to spare: all of it is flushed at the end
        }
      }
      flusher_->ask();
      unflushed_ = 0;
    }
  }
  return true;
}

bool AtomicFileWriter::commit() {
  if (!isGood()) return false;
  if (flusher_) {
    const int err = flusher_->finish();
    flusher_.reset();
    if (err) return fail(err);
  }
  if (flush_ == WriteFlush::ToDisk && ::fsync(fd_) != 0) return fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(errno);
  Descriptor held(holdReplaced(path_, replacedBytes_));
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    if (held.fd < 0) return fail(err);
    held.close();  // replaced the usual way, in case holding it was what stood in the way
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) return fail(errno);
  }
  isCommitted_ = true;
  int err = 0;
  const fs::path dir = path_.has_parent_path() ? path_.parent_path() : ".";
  const bool isFlushed = flush_ == WriteFlush::Later || syncFolder(dir, err);
  releaseAside(std::exchange(held.fd, -1));
  if (!isFlushed) {
    error_ = "written, but the folder could not be flushed: " + describeErrno(err);
    return false;
  }
  return true;
}

bool writeFileAtomically(const fs::path& path, std::string_view data, std::string* error, WriteFlush flush) {
  AtomicFileWriter out(path, flush);
  if (out.append(data) && out.commit()) return true;
  setError(error, out.error());
  return false;
}

int openReadableFile(const fs::path& path, std::uintmax_t maxBytes, std::string* error, std::uintmax_t* size) {
  // O_NONBLOCK: opening a pipe without a writer must not wait; regular
  // files ignore it.
  Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.fd < 0) {
    setError(error, describeErrno(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) {
    setError(error, describeErrno(errno));
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    setError(error, S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file");
    return -1;
  }
  const auto bytes = static_cast<std::uintmax_t>(st.st_size);
  if (bytes > maxBytes) {
    setError(error, tooLargeText(bytes, maxBytes));
    return -1;
  }
  if (size) *size = bytes;
  return std::exchange(in.fd, -1);
}

std::string tooLargeText(std::uintmax_t size, std::uintmax_t maxBytes) {
  return "is too large (" + sizeText(size) + "; the limit is " + sizeText(maxBytes) + ")";
}

bool readWholeFile(const fs::path& path, std::uintmax_t maxBytes, std::string& out, std::string* error) {
  std::uintmax_t size = 0;
  Descriptor in(openReadableFile(path, maxBytes, error, &size));
  if (in.fd < 0) return false;
  auto tooLarge = [&](std::uintmax_t bytes) {
    setError(error, tooLargeText(bytes, maxBytes));
    return false;
  };
  // Read what stat promised, then probe for more with a small buffer:
  // files whose size is not known up front (/proc) or that grow while being
  // read are read on, never past the limit, without doubling the buffer of
  // an ordinary file just to find its end.
  std::string text(static_cast<size_t>(size), '\0');
  size_t got = 0;
  auto readSome = [&](char* into, size_t room) -> ssize_t {
    for (;;) {
      const ssize_t n = ::read(in.fd, into, room);
      if (n >= 0 || errno != EINTR) return n;
    }
  };
  for (;;) {
    ssize_t n = 0;
    if (got < text.size()) {
      n = readSome(text.data() + got, text.size() - got);
    } else {
      char probe[4096];
      n = readSome(probe, sizeof probe);
      if (n > 0) {
        if (got + static_cast<size_t>(n) > maxBytes) return tooLarge(got + static_cast<size_t>(n));
        text.resize(std::min<std::uintmax_t>(std::max<size_t>(text.size() * 2, 65536), maxBytes));
        std::memcpy(text.data() + got, probe, static_cast<size_t>(n));
      }
    }
    if (n < 0) {
      setError(error, describeErrno(errno));
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > maxBytes) return tooLarge(got);
  text.resize(got);
  out = std::move(text);
  return true;
}

std::string sizeText(std::uintmax_t bytes) { return std::to_string(bytes) + " bytes"; }

}  // namespace tival
