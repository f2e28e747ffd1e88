/*
 * Serves reads and seeks from a borrowed block of bytes; FFmpeg gets the two static functions as
 * callbacks and the reader as their opaque pointer, so reader and bytes must outlive the I/O
 * context.
 */
#pragma once
// Feeds FFmpeg a song held in memory through a custom I/O context.
extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tival {

struct MemoryReader {
  const std::uint8_t* data = nullptr;
  std::int64_t size = 0;
  std::int64_t pos = 0;

  static int read(void* opaque, std::uint8_t* buf, int bufSize) {
    auto* r = static_cast<MemoryReader*>(opaque);
    const std::int64_t left = r->size - r->pos;
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<std::int64_t>(left, bufSize));
    std::memcpy(buf, r->data + r->pos, static_cast<size_t>(n));
    r->pos += n;
    return n;
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(opaque);
    // A question about the size, not a move: `pos` stays.
    if (whence == AVSEEK_SIZE) return r->size;
    std::int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: break;
      case SEEK_CUR: target = r->pos + offset; break;
      case SEEK_END: target = r->size + offset; break;
      default: return -1;
    }
    // Seeking exactly to the end is allowed, and the next read reports EOF. With 1000 bytes, -128
    // from the end gives 872; a refused seek leaves `pos` unchanged.
    if (target < 0 || target > r->size) return -1;
    r->pos = target;
    return target;
  }
};

}  // namespace tival
