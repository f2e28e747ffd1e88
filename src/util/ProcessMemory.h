#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tival {

// The program's memory as the memory monitor and the breadcrumbs report it.
struct MemoryReading {
  std::uint64_t usedBytes = 0;   // resident in physical memory
  std::uint64_t totalBytes = 0;  // the data segment the process has reserved (heap and stacks)
  std::uint64_t limitBytes = 0;  // the machine's physical memory: what "used" can grow to
  double ratio() const { return limitBytes ? static_cast<double>(usedBytes) / static_cast<double>(limitBytes) : 0.0; }
};

// The process's own memory from /proc on Linux; nothing elsewhere or when
// /proc cannot be read.
std::optional<MemoryReading> readProcessMemory();

// Parses the text of /proc/self/statm (sizes in pages) into a reading.
std::optional<MemoryReading> parseStatm(const std::string& statm, std::uint64_t pageBytes,
                                        std::uint64_t physicalBytes);

}  // namespace tival
