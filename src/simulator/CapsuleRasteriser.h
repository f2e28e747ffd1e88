#pragma once
#include <cstdint>
#include <vector>

namespace tival {

// The fountain's frame: an opaque buffer of 32-bit pixels 0xffRRGGBB (the
// word layout the view blits without conversion), width × height device
// pixels for a logical size scaled by the device pixel ratio.
class FrameBuffer {
 public:
  void resize(int logicalWidth, int logicalHeight, double devicePixelRatio);
  void fill(std::uint32_t rgb);

  int width() const { return width_; }
  int height() const { return height_; }
  double devicePixelRatio() const { return devicePixelRatio_; }
  std::uint32_t* pixels() { return pixels_.data(); }
  const std::uint32_t* pixels() const { return pixels_.data(); }
  std::uint32_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  bool isEmpty() const { return pixels_.empty(); }

 private:
  std::vector<std::uint32_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  double devicePixelRatio_ = 1.0;
};

// Antialiased round-capped strokes (capsules) into a FrameBuffer.
//
// Coverage of a pixel comes from the distance of its centre to the segment,
// taken as the share of the pixel that a straight edge at that distance
// would leave inside the stroke: exact along the sides of a stroke, a close
// approximation around its round caps. Strokes are grouped into batches of
// one colour and opacity; inside a batch, overlapping strokes form one shape
// and a pixel is painted once with the largest coverage any stroke of the
// batch gives it, as if the batch were a single path stroked once. Between
// batches, strokes blend source-over.
class CapsuleRasteriser {
 public:
  explicit CapsuleRasteriser(FrameBuffer& target) : target_(target) {}

  // Starts a batch: colour 0xRRGGBB at opacity 0–1 (clamped).
  void beginBatch(std::uint32_t rgb, double opacity);
  // One stroke in device pixels; width is the full stroke width. A stroke of
  // zero or negative width, or one with a coordinate that is not a number,
  // paints nothing.
  void stroke(float x0, float y0, float x1, float y1, float width);

  // Coverage 0–1 of a pixel whose centre lies `distance` from the spine of a
  // stroke of half-width `radius`.
  static float coverage(float distance, float radius);

 private:
  void prepareStamps();

  FrameBuffer& target_;
  // Per pixel: the batch that last painted it (upper 24 bits) and the
  // coverage it painted with (lower 8 bits).
  std::vector<std::uint32_t> stamps_;
  std::uint32_t batchId_ = 0;
  std::uint32_t colour_ = 0;
  float opacity_ = 1.0f;
  int opacity256_ = 256;
};

}  // namespace tival
