/*
 * Turns the page counts that Linux keeps for a process into byte figures. readProcessMemory makes
 * the system calls and hands the text and sizes to parseStatm, which works on its arguments alone.
 * A failure at either stage gives nullopt, not a partial reading.
 */
#include "util/ProcessMemory.h"

#include <cstdio>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tival {

std::optional<MemoryReading> parseStatm(const std::string& statm, std::uint64_t pageBytes,
                                        std::uint64_t physicalBytes) {
  // size resident shared text lib data dt
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
  // All six numbers must be there, though only the second and sixth are used.
  if (std::sscanf(statm.c_str(), "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib, &data) != 6)
    return std::nullopt;
  if (pageBytes == 0 || physicalBytes == 0) return std::nullopt;
  // With 4096-byte pages, 1000 resident pages become 4,096,000 used bytes.
  return MemoryReading{resident * pageBytes, data * pageBytes, physicalBytes};
}

std::optional<MemoryReading> readProcessMemory() {
#ifdef __linux__
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[128];
  // One byte stays free for the terminator that parsing needs.
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buffer[n] = '\0';
  const long page = ::sysconf(_SC_PAGESIZE);
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  if (page <= 0 || pages <= 0) return std::nullopt;
  return parseStatm(buffer, static_cast<std::uint64_t>(page),
                    static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(pages));
#else
  return std::nullopt;
#endif
}

}  // namespace tival
