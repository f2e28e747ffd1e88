// The capsule rasteriser against an exact (finely supersampled) coverage
// reference, and its blending.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "simulator/CapsuleRasteriser.h"

namespace tival {
namespace {

constexpr int SIZE = 24;

struct StrokeCase {
  const char* name;
  float x0, y0, x1, y1, width;
};

// Share of each pixel inside the capsule, from 32 × 32 samples per pixel.
std::vector<double> exactCoverage(const StrokeCase& s) {
  std::vector<double> out(SIZE * SIZE, 0.0);
  constexpr int N = 32;
  const double r = s.width / 2.0;
  const double abx = s.x1 - s.x0, aby = s.y1 - s.y0;
  const double len2 = abx * abx + aby * aby;
  for (int py = 0; py < SIZE; ++py) {
    for (int px = 0; px < SIZE; ++px) {
      int inside = 0;
      for (int sy = 0; sy < N; ++sy) {
        for (int sx = 0; sx < N; ++sx) {
          const double x = px + (sx + 0.5) / N, y = py + (sy + 0.5) / N;
          const double dx = x - s.x0, dy = y - s.y0;
          const double t = len2 > 0 ? std::clamp((dx * abx + dy * aby) / len2, 0.0, 1.0) : 0.0;
          const double ex = dx - t * abx, ey = dy - t * aby;
          if (ex * ex + ey * ey <= r * r) ++inside;
        }
      }
      out[py * SIZE + px] = static_cast<double>(inside) / (N * N);
    }
  }
  return out;
}

std::vector<double> drawnCoverage(const StrokeCase& s) {
  FrameBuffer frame;
  frame.resize(SIZE, SIZE, 1.0);
  frame.fill(0x000000);
  CapsuleRasteriser raster(frame);
  raster.beginBatch(0xffffff, 1.0);
  raster.stroke(s.x0, s.y0, s.x1, s.y1, s.width);
  raster.finish();
  std::vector<double> out(SIZE * SIZE);
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) out[y * SIZE + x] = ((frame.pixel(x, y) >> 16) & 0xff) / 255.0;
  }
  return out;
}

struct Moments {
  double area = 0, cx = 0, cy = 0;
};
Moments moments(const std::vector<double>& c) {
  Moments m;
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      const double v = c[y * SIZE + x];
      m.area += v;
      m.cx += v * (x + 0.5);
      m.cy += v * (y + 0.5);
    }
  }
  m.cx /= m.area;
  m.cy /= m.area;
  return m;
}

class RasteriserCoverage : public ::testing::TestWithParam<StrokeCase> {};

// Guards against half-pixel offsets (centroid), width taken as radius or
// missing caps (area), and coverage fall-off on the wrong side (per pixel).
TEST_P(RasteriserCoverage, MatchesTheExactShape) {
  const StrokeCase& s = GetParam();
  const auto exact = exactCoverage(s);
  const auto drawn = drawnCoverage(s);
  const Moments e = moments(exact), d = moments(drawn);
  // Round caps are approximated from the distance to the spine; that costs
  // at most about a quarter of a square pixel over the two caps together.
  EXPECT_NEAR(d.area, e.area, 0.3 + 0.02 * e.area) << s.name;
  EXPECT_NEAR(d.cx, e.cx, 0.05) << s.name;
  EXPECT_NEAR(d.cy, e.cy, 0.05) << s.name;
  double worst = 0;
  for (int i = 0; i < SIZE * SIZE; ++i) worst = std::max(worst, std::abs(drawn[i] - exact[i]));
  EXPECT_LE(worst, s.width < 1 ? 0.35 : 0.25) << s.name;
}

const StrokeCase STROKES[] = {
    {"horizontal, width 2 on pixel edges", 4, 12, 18, 12, 2},
    {"horizontal, width 1 at a quarter pixel", 4.3, 10.25, 17.7, 10.25, 1},
    {"vertical, width 0.5", 9.5, 3.2, 9.5, 19.8, 0.5},
    {"diagonal, width 1.5", 3.1, 4.7, 18.6, 16.2, 1.5},
    {"steep, width 4", 10.2, 2.9, 13.8, 20.1, 4},
    {"short streak, width 2.5", 11.3, 11.9, 14.1, 9.6, 2.5},
    {"curtain dot, width 3", 12.4, 12.6, 12.4, 13.6, 3},
    {"zero-length dot, width 4", 12, 12, 12, 12, 4},
};
INSTANTIATE_TEST_SUITE_P(Strokes, RasteriserCoverage, ::testing::ValuesIn(STROKES));

TEST(Rasteriser, SidesOfAnAxisAlignedStrokeAreExact) {
  // Away from the caps a straight edge gives the exact pixel share.
  const StrokeCase s{"", 2, 10.3, 22, 10.3, 1.5};  // covers y 9.55 .. 11.05
  const auto drawn = drawnCoverage(s);
  for (int x = 6; x <= 18; ++x) {
    EXPECT_NEAR(drawn[9 * SIZE + x], 0.45, 1.0 / 255) << x;
    EXPECT_NEAR(drawn[10 * SIZE + x], 1.0, 1.0 / 255) << x;
    EXPECT_NEAR(drawn[11 * SIZE + x], 0.05, 1.0 / 255) << x;
    EXPECT_EQ(drawn[12 * SIZE + x], 0.0) << x;
  }
}

struct Canvas {
  FrameBuffer frame;
  CapsuleRasteriser raster{frame};
  explicit Canvas(std::uint32_t background) {
    frame.resize(16, 16, 1.0);
    frame.fill(background);
  }
  int channel(int x, int y, int shift) {
    raster.finish();
    return (frame.pixel(x, y) >> shift) & 0xff;
  }
};

TEST(Rasteriser, BlendsSourceOverWithTheStrokeOpacity) {
  Canvas c(0x646464);  // grey 100
  c.raster.beginBatch(0xc86432, 0.5);  // (200, 100, 50) at half opacity
  c.raster.stroke(2, 8, 14, 8, 4);
  EXPECT_NEAR(c.channel(8, 8, 16), 150, 1);
  EXPECT_NEAR(c.channel(8, 8, 8), 100, 1);
  EXPECT_NEAR(c.channel(8, 8, 0), 75, 1);
  EXPECT_EQ(c.frame.pixel(8, 8) >> 24, 0xffu);  // the frame stays opaque
}

TEST(Rasteriser, OverlapsInsideABatchPaintOnceAndBetweenBatchesAccumulate) {
  Canvas one(0x000000);
  one.raster.beginBatch(0xffffff, 0.5);
  one.raster.stroke(2, 8, 14, 8, 4);
  one.raster.stroke(2, 8, 14, 8, 4);
  one.raster.stroke(8, 2, 8, 14, 4);  // crossing the first at (8, 8)
  EXPECT_NEAR(one.channel(8, 8, 16), 128, 1);
  EXPECT_NEAR(one.channel(4, 8, 16), 128, 1);

  Canvas two(0x000000);
  two.raster.beginBatch(0xffffff, 0.5);
  two.raster.stroke(2, 8, 14, 8, 4);
  two.raster.beginBatch(0xffffff, 0.5);
  two.raster.stroke(2, 8, 14, 8, 4);
  EXPECT_NEAR(two.channel(8, 8, 16), 191, 1);
}

TEST(Rasteriser, ALargerCoverageInTheSameBatchTopsUpToPaintedOnce) {
  // An edge pixel of one stroke lies inside the next: the result must equal
  // one stroke covering it fully, not the two blended.
  Canvas c(0x000000);
  c.raster.beginBatch(0xffffff, 0.8);
  c.raster.stroke(2, 8.0, 14, 8.0, 1);  // rows 7 and 8 half covered
  c.raster.stroke(2, 7.5, 14, 7.5, 1);  // row 7 full
  EXPECT_NEAR(c.channel(8, 7, 16), 204, 2);
}

TEST(Rasteriser, StrokesThatCannotBeDrawnPaintNothingAndEdgesClip) {
  Canvas c(0x000000);
  c.raster.beginBatch(0xffffff, 1.0);
  c.raster.stroke(8, 8, 12, 8, 0);
  c.raster.stroke(NAN, 8, 12, 8, 2);
  c.raster.stroke(8, 8, 12, 8, -1);
  c.raster.finish();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(c.frame.pixel(x, y), 0xff000000u);
  }
  c.raster.stroke(-50, 8.5, 60, 8.5, 2);  // runs off both sides
  c.raster.stroke(8, -5, 8, -1, 2);       // wholly above
  EXPECT_EQ(c.channel(0, 8, 16), 255);
  EXPECT_EQ(c.channel(15, 8, 16), 255);
  EXPECT_EQ(c.channel(8, 0, 16), 0);
}

TEST(Rasteriser, StrokesAcrossTileBordersPaintSeamlesslyAndInOrder) {
  FrameBuffer frame;
  frame.resize(200, 140, 1.0);
  frame.fill(0x000000);
  CapsuleRasteriser raster(frame);
  // One batch, two overlapping strokes across the borders at x 64 and 128,
  // y 64: still painted once everywhere.
  raster.beginBatch(0xffffff, 0.5);
  raster.stroke(40, 64, 150, 64, 6);
  raster.stroke(50, 64, 160, 64, 6);
  // A later batch in another colour over part of it wins there.
  raster.beginBatch(0xff0000, 1.0);
  raster.stroke(120, 40, 120, 90, 4);
  raster.finish();
  for (int x : {55, 63, 64, 65, 127, 128, 140}) {
    for (int y : {62, 63, 64, 65}) ASSERT_EQ(frame.pixel(x, y), 0xff808080u) << x << "," << y;
  }
  EXPECT_EQ(frame.pixel(120, 64), 0xffff0000u);
  EXPECT_EQ(frame.pixel(120, 63), 0xffff0000u);
  EXPECT_EQ(frame.pixel(120, 89), 0xffff0000u);
}

}  // namespace
}  // namespace tival

namespace tival {
namespace {

// Straightforward per-pixel painting of the same rules, one stroke and one
// pixel at a time: coverage from the distance to the spine, batches painted
// once with the largest coverage, source-over between batches.
struct ReferenceStroke {
  float x0, y0, x1, y1, width;
  int batch;
};
struct ReferenceBatch {
  std::uint32_t rgb;
  double opacity;
};

std::vector<std::uint32_t> paintReference(int w, int h, std::uint32_t background,
                                          const std::vector<ReferenceBatch>& batches,
                                          const std::vector<ReferenceStroke>& strokes) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, background);
  for (std::size_t b = 0; b < batches.size(); ++b) {
    std::vector<double> cover(out.size(), 0.0);
    for (const ReferenceStroke& s : strokes) {
      if (s.batch != static_cast<int>(b)) continue;
      const double abx = s.x1 - s.x0, aby = s.y1 - s.y0, len2 = abx * abx + aby * aby;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const double dx = x + 0.5 - s.x0, dy = y + 0.5 - s.y0;
          const double t = len2 > 0 ? std::clamp((dx * abx + dy * aby) / len2, 0.0, 1.0) : 0.0;
          const double d = std::hypot(dx - t * abx, dy - t * aby);
          const double c = CapsuleRasteriser::coverage(static_cast<float>(d), s.width / 2.0f);
          cover[y * w + x] = std::max(cover[y * w + x], c);
        }
      }
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double a = batches[b].opacity * cover[i];
      std::uint32_t mixed = 0xff000000u;
      for (int shift : {0, 8, 16}) {
        const double d = (out[i] >> shift) & 0xff, src = (batches[b].rgb >> shift) & 0xff;
        mixed |= static_cast<std::uint32_t>(std::lround(d + (src - d) * a)) << shift;
      }
      out[i] = mixed;
    }
  }
  return out;
}

// A scene over two tiles each way (width not a multiple of four, odd
// height): 80 batches, every third of several overlapping strokes, every
// fifth stroke long enough to be trimmed row by row.
constexpr int SCENE_W = 75, SCENE_H = 71;
struct Scene {
  std::vector<ReferenceBatch> batches;
  std::vector<ReferenceStroke> strokes;
};
Scene randomScene() {
  Scene scene;
  std::uint32_t seed = 12345;
  auto uniform = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  const std::uint32_t palette[] = {0xff0000, 0x40c0ff, 0xffffff, 0x205010, 0xffc040};
  for (int b = 0; b < 80; ++b) {
    scene.batches.push_back({palette[b % 5], b % 7 == 0 ? 1.0 : uniform(0.05f, 1.0f)});
    const int count = b % 3 == 0 ? 3 : 1;
    for (int k = 0; k < count; ++k) {
      const float x = uniform(-3.0f, SCENE_W + 3.0f), y = uniform(-3.0f, SCENE_H + 3.0f);
      const float length = b % 4 == 0 ? 0.0f : (b % 5 == 0 ? uniform(10.0f, 40.0f) : uniform(0.0f, 12.0f));
      const float angle = uniform(0.0f, 6.2832f);
      scene.strokes.push_back(
          {x, y, x + length * std::cos(angle), y + length * std::sin(angle), uniform(0.5f, 4.0f), b});
    }
  }
  return scene;
}

// The scene through beginBatch() and stroke(), batch after batch.
FrameBuffer paintOneByOne(const Scene& scene) {
  FrameBuffer frame;
  frame.resize(SCENE_W, SCENE_H, 1.0);
  frame.fill(0x102030);
  CapsuleRasteriser raster(frame);
  for (std::size_t b = 0; b < scene.batches.size(); ++b) {
    raster.beginBatch(scene.batches[b].rgb, scene.batches[b].opacity);
    for (const ReferenceStroke& s : scene.strokes) {
      if (s.batch == static_cast<int>(b)) raster.stroke(s.x0, s.y0, s.x1, s.y1, s.width);
    }
  }
  raster.finish();
  return frame;
}

// Rows are worked a few pixels at a time (four or, where the processor has
// them, eight lanes over two rows), long strokes are trimmed row by row and
// lone strokes skip the overlap bookkeeping: none of it may change a pixel by
// more than rounding, at any subpixel position, width, opacity, tile border
// or ragged right and bottom edge, and both lane widths give the same pixels.
TEST(Rasteriser, FastRowsMatchPerPixelPainting) {
  const Scene scene = randomScene();
  auto paint = [&](bool isWideAllowed) {
    CapsuleRasteriser::setWideLanesAllowed(isWideAllowed);
    const FrameBuffer frame = paintOneByOne(scene);
    CapsuleRasteriser::setWideLanesAllowed(true);
    return frame;
  };
  const FrameBuffer wide = paint(true);
  const FrameBuffer four = paint(false);
  const auto expected = paintReference(SCENE_W, SCENE_H, 0xff102030u, scene.batches, scene.strokes);
  for (int y = 0; y < SCENE_H; ++y) {
    for (int x = 0; x < SCENE_W; ++x) {
      ASSERT_EQ(wide.pixel(x, y), four.pixel(x, y)) << x << "," << y;
      for (int shift : {0, 8, 16}) {
        const int got = (wide.pixel(x, y) >> shift) & 0xff;
        const int want = (expected[y * SCENE_W + x] >> shift) & 0xff;
        ASSERT_LE(std::abs(got - want), 2) << x << "," << y;
      }
    }
  }
}

// The scene added in bulk, as the frame renderer adds it from several
// threads: records kept in any order (here back to front), the painting
// order naming each stroke's record and batch, batches set by index (some
// streamed past the cache) and the painting done in `parts` parts, each
// part listing its share of the strokes and painting its run of tiles;
// `then` is handed the rasteriser once it has painted.
FrameBuffer paintInBulk(const Scene& scene, int parts,
                        const std::function<void(CapsuleRasteriser&)>& then = nullptr) {
  FrameBuffer frame;
  frame.resize(SCENE_W, SCENE_H, 1.0);
  frame.fill(0x102030);
  CapsuleRasteriser raster(frame, parts);
  raster.beginPainting(parts);
  std::vector<std::uint32_t> counts(scene.batches.size(), 0);
  std::vector<CapsuleRasteriser::StrokeRecord> records;
  std::vector<CapsuleRasteriser::StrokeRef> order;
  for (std::size_t b = 0; b < scene.batches.size(); ++b) {
    for (const ReferenceStroke& s : scene.strokes) {
      if (s.batch != static_cast<int>(b)) continue;
      CapsuleRasteriser::StrokeRecord record;
      raster.prepare(record, s.x0, s.y0, s.x1, s.y1, s.width);
      if (record.minX > record.maxX || record.minY > record.maxY) continue;
      ++counts[b];
      order.push_back({static_cast<std::uint32_t>(records.size()), static_cast<std::uint32_t>(b)});
      records.push_back(record);
    }
  }
  // The records back to front, the order following them.
  CapsuleRasteriser::StrokeRecord* recordRoom = raster.recordRoom(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) recordRoom[records.size() - 1 - k] = records[k];
  raster.addRecords(records.size());
  CapsuleRasteriser::StrokeRef* orderRoom = raster.orderRoom(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    orderRoom[k] = {static_cast<std::uint32_t>(records.size() - 1 - order[k].record), order[k].batch};
  }
  raster.addToOrder(order.size());
  const std::uint32_t first = raster.batchRoom(scene.batches.size());
  EXPECT_EQ(first, 0u);
  for (std::size_t b = 0; b < scene.batches.size(); ++b) {
    raster.setBatch(static_cast<std::uint32_t>(b), scene.batches[b].rgb, scene.batches[b].opacity, counts[b],
                    b % 2 == 0);
  }
#if defined(__SSE2__)
  _mm_sfence();
#endif
  raster.addBatches(scene.batches.size());
  for (int p = 0; p < parts; ++p) raster.binPart(p);
  for (int p = 0; p < parts; ++p) raster.paintPart(p, nullptr, nullptr);
  raster.endPainting();
  if (then) then(raster);
  return frame;
}

// The first pixel where two frames differ, or −1.
std::ptrdiff_t firstDifference(const FrameBuffer& a, const FrameBuffer& b) {
  const std::size_t count = static_cast<std::size_t>(SCENE_W) * SCENE_H;
  const auto mismatch = std::mismatch(a.pixels(), a.pixels() + count, b.pixels());
  return mismatch.first == a.pixels() + count ? -1 : mismatch.first - a.pixels();
}

// With any number of parts the picture is the one stroke() gives, to the
// bit.
TEST(Rasteriser, StrokesAddedInBulkInAnyOrderPaintAsGivenOneByOne) {
  const Scene scene = randomScene();
  const FrameBuffer expected = paintOneByOne(scene);
  for (const int parts : {1, 2, 3}) {
    EXPECT_EQ(firstDifference(expected, paintInBulk(scene, parts)), -1) << parts << " parts";
  }
}

// The painted buffer copied out (as to a window's buffer with longer rows)
// by the threads that painted each run of tiles, or by one: every pixel
// once, nothing beside the rows.
TEST(Rasteriser, CopiesThePaintedBufferByTheRunsThatPaintedIt) {
  const Scene scene = randomScene();
  constexpr std::size_t STRIDE = SCENE_W + 7;
  constexpr std::uint32_t UNTOUCHED = 0x00abcdefu;
  for (const int parts : {1, 2, 3}) {
    std::vector<std::uint32_t> copy(STRIDE * SCENE_H + 1, UNTOUCHED);
    const FrameBuffer frame =
        paintInBulk(scene, parts, [&](CapsuleRasteriser& raster) { raster.copyTo(copy.data(), STRIDE); });
    int wrong = 0, touched = 0;
    for (int y = 0; y < SCENE_H; ++y) {
      for (int x = 0; x < SCENE_W; ++x) wrong += copy[y * STRIDE + x] != frame.pixel(x, y);
      for (std::size_t x = SCENE_W; x < STRIDE; ++x) touched += copy[y * STRIDE + x] != UNTOUCHED;
    }
    EXPECT_EQ(wrong, 0) << parts << " parts";
    EXPECT_EQ(touched + (copy.back() != UNTOUCHED), 0) << parts << " parts";
  }
}

// A batch's strokes that meet none of the batch's others in a tile are
// painted without the overlap marks: whether they do must be told right
// when the batch's strokes in a tile are split between the parts' lists,
// when some of a run overlap and others do not, and for a run too long to
// tell apart. Every way must give the four-lane rows' pixels (which always
// keep the marks), and overlaps must still paint once.
TEST(Rasteriser, StrokesApartFromTheirBatchPaintAsWithOverlapMarks) {
  struct Case {
    const char* name;
    Scene scene;
  };
  // Six short strokes in the first tile, in one batch at full opacity:
  // only the third and fourth overlap, and two parts split the batch
  // between them.
  Scene splitPair;
  splitPair.batches.push_back({0xffffff, 1.0});
  for (const auto& [x0, y0, x1] : std::vector<std::array<float, 3>>{
           {4.0f, 6.0f, 12.0f}, {20.0f, 6.0f, 28.0f}, {4.0f, 20.0f, 12.5f},
           {10.5f, 20.3f, 18.0f}, {4.0f, 40.0f, 12.0f}, {30.0f, 40.0f, 38.0f}}) {
    splitPair.strokes.push_back({x0, y0, x1, y0 + 0.4f, 2.5f, 0});
  }
  // A crowd of twelve overlapping strokes in one batch across tile
  // borders, then a lone stroke of another batch over it.
  Scene crowd;
  crowd.batches.push_back({0x40c0ff, 0.6});
  crowd.batches.push_back({0xff0000, 1.0});
  for (int k = 0; k < 12; ++k) {
    const float x = 55.0f + static_cast<float>(k % 4) * 3.0f, y = 58.0f + static_cast<float>(k / 4) * 2.5f;
    crowd.strokes.push_back({x, y, x + 4.0f, y + 3.0f, 1.5f, 0});
  }
  crowd.strokes.push_back({60.0f, 62.0f, 61.0f, 66.0f, 1.0f, 1});
  const Case cases[] = {{"a pair split between parts", splitPair}, {"a long run", crowd},
                        {"the random scene", randomScene()}};
  for (const Case& c : cases) {
    CapsuleRasteriser::setWideLanesAllowed(false);
    const FrameBuffer four = paintOneByOne(c.scene);
    CapsuleRasteriser::setWideLanesAllowed(true);
    EXPECT_EQ(firstDifference(four, paintOneByOne(c.scene)), -1) << c.name;
    for (const int parts : {1, 2, 3}) {
      EXPECT_EQ(firstDifference(four, paintInBulk(c.scene, parts)), -1) << c.name << ", " << parts << " parts";
    }
    const auto expected = paintReference(SCENE_W, SCENE_H, 0xff102030u, c.scene.batches, c.scene.strokes);
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        worst = std::max(worst, std::abs(static_cast<int>((four.pixels()[i] >> shift) & 0xff) -
                                         static_cast<int>((expected[i] >> shift) & 0xff)));
      }
    }
    EXPECT_LE(worst, 2) << c.name;
  }
}

}  // namespace
}  // namespace tival
