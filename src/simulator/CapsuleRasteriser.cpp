#include "simulator/CapsuleRasteriser.h"

#include <algorithm>
#include <cmath>

namespace tival {

namespace {

constexpr std::uint32_t OPAQUE = 0xff000000u;
constexpr std::uint32_t MAX_BATCH_ID = (1u << 24) - 1;

// dst + (src − dst)·a/256 on all three channels at once: red and blue share
// one word, green the other, each in a 16-bit lane with room for the carry.
inline std::uint32_t blend(std::uint32_t dst, std::uint32_t src, std::uint32_t a) {
  const std::uint32_t inv = 256 - a;
  const std::uint32_t rb = (((dst & 0x00ff00ffu) * inv + (src & 0x00ff00ffu) * a + 0x00800080u) >> 8) & 0x00ff00ffu;
  const std::uint32_t g = (((dst & 0x0000ff00u) * inv + (src & 0x0000ff00u) * a + 0x00008000u) >> 8) & 0x0000ff00u;
  return OPAQUE | rb | g;
}

}  // namespace

void FrameBuffer::resize(int logicalWidth, int logicalHeight, double devicePixelRatio) {
  devicePixelRatio_ = std::max(1.0, devicePixelRatio);
  width_ = std::max(0, static_cast<int>(std::lround(logicalWidth * devicePixelRatio_)));
  height_ = std::max(0, static_cast<int>(std::lround(logicalHeight * devicePixelRatio_)));
  pixels_.assign(static_cast<std::size_t>(width_) * height_, OPAQUE);
}

void FrameBuffer::fill(std::uint32_t rgb) { std::fill(pixels_.begin(), pixels_.end(), OPAQUE | rgb); }

float CapsuleRasteriser::coverage(float distance, float radius) {
  // The share of a pixel left inside by a straight edge (or, for strokes
  // under a pixel wide, a band) at this distance from the pixel's centre.
  const float inside = std::min(0.5f, radius - distance) + std::min(0.5f, radius + distance);
  return std::clamp(inside, 0.0f, 1.0f);
}

void CapsuleRasteriser::prepareStamps() {
  const std::size_t count = static_cast<std::size_t>(target_.width()) * target_.height();
  if (stamps_.size() != count) {
    stamps_.assign(count, 0);
    batchId_ = 0;
  }
  if (batchId_ >= MAX_BATCH_ID) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    batchId_ = 0;
  }
}

void CapsuleRasteriser::beginBatch(std::uint32_t rgb, double opacity) {
  prepareStamps();
  ++batchId_;
  colour_ = rgb & 0x00ffffffu;
  opacity_ = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
  opacity256_ = static_cast<int>(std::lround(opacity_ * 256.0f));
}

void CapsuleRasteriser::stroke(float x0, float y0, float x1, float y1, float width) {
  const float radius = width * 0.5f;
  if (!(radius > 0.0f) || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) ||
      !std::isfinite(y1) || !std::isfinite(radius) || opacity256_ == 0) {
    return;
  }
  const int w = target_.width();
  const int h = target_.height();
  const float outer = radius + 0.5f;
  const int minX = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - outer)));
  const int maxX = std::min(w - 1, static_cast<int>(std::ceil(std::max(x0, x1) + outer)));
  const int minY = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - outer)));
  const int maxY = std::min(h - 1, static_cast<int>(std::ceil(std::max(y0, y1) + outer)));
  if (minX > maxX || minY > maxY) return;

  const float abx = x1 - x0;
  const float aby = y1 - y0;
  const float length2 = abx * abx + aby * aby;
  const float invLength2 = length2 > 0.0f ? 1.0f / length2 : 0.0f;
  const float outer2 = outer * outer;
  const float innerRadius = radius - 0.5f;
  const float inner2 = innerRadius > 0.0f ? innerRadius * innerRadius : -1.0f;
  const std::uint32_t stampBase = batchId_ << 8;
  std::uint32_t* pixels = target_.pixels();

  for (int py = minY; py <= maxY; ++py) {
    const float dy = static_cast<float>(py) + 0.5f - y0;
    const std::size_t row = static_cast<std::size_t>(py) * w;
    for (int px = minX; px <= maxX; ++px) {
      const float dx = static_cast<float>(px) + 0.5f - x0;
      const float t = std::clamp((dx * abx + dy * aby) * invLength2, 0.0f, 1.0f);
      const float ex = dx - t * abx;
      const float ey = dy - t * aby;
      const float d2 = ex * ex + ey * ey;
      if (d2 >= outer2) continue;
      const float cov = d2 <= inner2 ? 1.0f : coverage(std::sqrt(d2), radius);
      const std::uint32_t cov255 = static_cast<std::uint32_t>(cov * 255.0f + 0.5f);
      if (cov255 == 0) continue;

      const std::size_t i = row + px;
      const std::uint32_t stamp = stamps_[i];
      std::uint32_t a;
      if ((stamp & ~0xffu) == stampBase) {
        // Already painted by this batch: only a larger coverage adds, and
        // only the difference, so the pixel ends as if painted once.
        const std::uint32_t before = stamp & 0xffu;
        if (cov255 <= before) continue;
        const float a0 = opacity_ * static_cast<float>(before) / 255.0f;
        const float a1 = opacity_ * static_cast<float>(cov255) / 255.0f;
        a = static_cast<std::uint32_t>((a1 - a0) / (1.0f - a0) * 256.0f + 0.5f);
      } else {
        a = (static_cast<std::uint32_t>(opacity256_) * cov255 + 127) / 255;
      }
      stamps_[i] = stampBase | cov255;
      if (a == 0) continue;
      pixels[i] = blend(pixels[i], colour_, a);
    }
  }
}

}  // namespace tival
