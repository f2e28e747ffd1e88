#include "util/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

}  // namespace

bool writeFileAtomically(const fs::path& requested, std::string_view data, std::string* error, WriteFlush flush) {
  static std::atomic<unsigned> counter{0};
  fs::path path = requested;
  if (!followLinks(path, error)) return false;
  const fs::path dir = path.has_parent_path() ? path.parent_path() : ".";
  // The temporary's name keeps at most 200 bytes of the target's, so a
  // target whose name is near the file system's 255-byte limit still gets one.
  std::string stem = path.filename().string();
  if (stem.size() > 200) stem.resize(200);
  const std::string tmpName = "." + stem + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const fs::path tmp = dir / tmpName;

  // A new file gets 0666 less the umask, as any program's; a replaced one
  // keeps its permission bits (a private 0600 file stays private).
  struct stat before {};
  const bool isReplacing = ::stat(path.c_str(), &before) == 0;
  Descriptor out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (out.fd < 0) {
    setError(error, describeErrno(errno));
    return false;
  }
  auto fail = [&](int err) {
    out.close();
    ::unlink(tmp.c_str());
    setError(error, describeErrno(err));
    return false;
  };
  if (isReplacing && ::fchmod(out.fd, before.st_mode & 07777) != 0) return fail(errno);
  if (!writeAll(out.fd, data)) return fail(errno);
  if (flush == WriteFlush::ToDisk && ::fsync(out.fd) != 0) return fail(errno);
  if (!out.close()) {
    const int err = errno;
    ::unlink(tmp.c_str());
    setError(error, describeErrno(err));
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    setError(error, describeErrno(err));
    return false;
  }
  int err = 0;
  if (flush == WriteFlush::ToDisk && !syncFolder(dir, err)) {
    setError(error, "written, but the folder could not be flushed: " + describeErrno(err));
    return false;
  }
  return true;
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
