#include "util/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tival {
namespace {

std::string describeErrno(int err) { return std::strerror(err); }

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::string* error) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const std::string tmpName = "." + path.filename().string() + ".tmp-" +
                              std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const std::filesystem::path tmp = dir / tmpName;

  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    setError(error, describeErrno(errno));
    return false;
  }
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      setError(error, describeErrno(err));
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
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
  return true;
}

bool readWholeFile(const std::filesystem::path& path, std::string& out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    setError(error, describeErrno(errno ? errno : ENOENT));
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    setError(error, "read error");
    return false;
  }
  out = std::move(ss).str();
  return true;
}

}  // namespace tival
