#include "simulator/CapsuleRasteriser.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "util/CpuFeatures.h"
#include "util/WorkerCrew.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
// Eight-lane painting, chosen at run time on processors that have it.
#define TIVAL_RASTER_AVX2 1
#include <immintrin.h>
#endif

namespace tival {

namespace {

bool isWideLanesAllowed = true;

constexpr std::uint32_t OPAQUE = 0xff000000u;
constexpr std::size_t TILE_STROKE_RESERVE = 512;
constexpr std::size_t FRAME_STROKE_RESERVE = 40000;
// A tile's painting time (ns) before any has been measured: all tiles
// alike, so the first frame's runs are equal.
constexpr std::uint64_t FIRST_TILE_COST = 1000;
constexpr std::size_t STAMPS_PER_WORKER = CapsuleRasteriser::TILE_SIZE * CapsuleRasteriser::TILE_SIZE + 4;
// No batch: the neighbour of a tile's first or last list of strokes.
constexpr std::uint32_t NO_BATCH = 0xffffffffu;
// The longest run of one batch's strokes in a tile whose strokes are told
// apart from each other (a bit each).
constexpr std::size_t MAX_RUN_APART = 8;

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

namespace {

// The x interval where the row line y = cy meets the capsule of radius r
// round the segment a–b (empty when lo > hi). The capsule is convex, so the
// meeting is one interval: the union of what the two end discs and the body
// between them give.
struct Span {
  float lo, hi;
};
// Length and unit direction of a segment a–b (along x when it has no
// length), for trimming rows to a stroke's reach.
struct Direction {
  float length = 0.0f, ux = 1.0f, uy = 0.0f;
  static Direction of(float abx, float aby, float length2) {
    Direction d;
    d.length = std::sqrt(length2);
    if (d.length > 0.0f) {
      d.ux = abx / d.length;
      d.uy = aby / d.length;
    }
    return d;
  }
};
inline Span rowSpan(float cy, float x0, float y0, float x1, float y1, float ux, float uy, float length,
                    float r) {
  Span span{INFINITY, -INFINITY};
  const float r2 = r * r;
  const float dyA = cy - y0;
  if (dyA * dyA < r2) {
    const float h = std::sqrt(r2 - dyA * dyA);
    span.lo = x0 - h;
    span.hi = x0 + h;
  }
  const float dyB = cy - y1;
  if (dyB * dyB < r2) {
    const float h = std::sqrt(r2 - dyB * dyB);
    span.lo = std::min(span.lo, x1 - h);
    span.hi = std::max(span.hi, x1 + h);
  }
  if (length > 0.0f) {
    // Body: 0 ≤ (p − a)·u ≤ length and |(p − a)·n| < r, n = (−uy, ux),
    // both linear in x along the row.
    float lo = -INFINITY, hi = INFINITY;
    const float along = dyA * uy;  // (p − a)·u = (x − x0)·ux + along
    if (ux != 0.0f) {
      float a = (0.0f - along) / ux, b = (length - along) / ux;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, a);
      hi = std::min(hi, b);
    } else if (along < 0.0f || along > length) {
      return span;
    }
    const float across = dyA * ux;  // (p − a)·n = −(x − x0)·uy + across
    if (uy != 0.0f) {
      float a = (across - r) / uy, b = (across + r) / uy;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, a);
      hi = std::min(hi, b);
    } else if (across <= -r || across >= r) {
      return span;
    }
    if (lo <= hi) {
      span.lo = std::min(span.lo, x0 + lo);
      span.hi = std::max(span.hi, x0 + hi);
    }
  }
  return span;
}

}  // namespace

namespace {

// A stroke's segment a–b: tx, ty are a–b over its squared length, so that
// a pixel's place along it is t = dx·tx + dy·ty.
struct StrokeGeometry {
  float x0, y0, abx, aby, tx, ty;
  static StrokeGeometry of(float x0, float y0, float abx, float aby, float length2) {
    const float invLength2 = length2 > 0.0f ? 1.0f / length2 : 0.0f;
    return {x0, y0, abx, aby, abx * invLength2, aby * invLength2};
  }
};

// What painting needs of a pixel's coverage, straight from its distance d
// to the spine. coverage() is min(1/2, r − d) + min(1/2, r + d) clamped at
// 0, which for d ≥ 0 is clamp(r + 1/2 − d, 0, min(1, 2r)): the cap only
// bites for strokes under a pixel wide. Scaled by S and rounded to nearest,
// that is trunc(max(min(S·(r + 1/2) + 1/2 − S·d, S·min(1, 2r) + 1/2), 0)):
// with S = opacity256 the source-over weight of a pixel painted afresh
// (0–256), with S = 255 the coverage the stamps keep.
struct CoverageTerms {
  float weightBase, weightScale, weightCap;
  float coverBase, coverCap;
  static CoverageTerms of(float radius, std::uint32_t opacity256) {
    const float scale = static_cast<float>(opacity256);
    const float cap = std::min(1.0f, 2.0f * radius);
    return {scale * (radius + 0.5f) + 0.5f, scale, scale * cap + 0.5f, 255.0f * (radius + 0.5f) + 0.5f,
            255.0f * cap + 0.5f};
  }
};
constexpr float COVER_SCALE = 255.0f;

// Pixels are worked out four neighbours of one row at a time (eight over
// two or four rows where the processor has the lanes): most strokes are
// short upright streaks whose rows are only a few pixels wide, and doing
// those together is what keeps a frame of tens of thousands of strokes
// cheap.

#if defined(__GNUC__) && (defined(__SSE2__) || defined(__aarch64__))
#define TIVAL_RASTER_VECTOR 1
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

[[maybe_unused]] inline Float4 select(Int4 mask, Float4 a, Float4 b) {
  return reinterpret_cast<Float4>((mask & reinterpret_cast<Int4>(a)) | (~mask & reinterpret_cast<Int4>(b)));
}
inline Int4 select(Int4 mask, Int4 a, Int4 b) { return (mask & a) | (~mask & b); }
#if defined(__SSE2__)
// minps/maxps are exactly a < b ? a : b and a > b ? a : b.
inline Float4 min4(Float4 a, Float4 b) {
  return reinterpret_cast<Float4>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
inline Float4 max4(Float4 a, Float4 b) {
  return reinterpret_cast<Float4>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
#else
inline Float4 min4(Float4 a, Float4 b) { return select(a < b, a, b); }
inline Float4 max4(Float4 a, Float4 b) { return select(a > b, a, b); }
#endif
inline Float4 sqrt4(Float4 v) {
#if defined(__SSE2__)
  return reinterpret_cast<Float4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
  return reinterpret_cast<Float4>(vsqrtq_f32(reinterpret_cast<float32x4_t>(v)));
#endif
}
inline Int4 load4(const std::uint32_t* p) {
  Int4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(std::uint32_t* p, Int4 v) { __builtin_memcpy(p, &v, sizeof v); }
inline bool isAnySet(Int4 mask) {
#if defined(__SSE2__)
  const __m128i v = reinterpret_cast<__m128i>(mask);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) != 0xffff;
#else
  const auto* m = reinterpret_cast<const std::uint64_t*>(&mask);
  return (m[0] | m[1]) != 0;
#endif
}

// Distance to the spine of four neighbouring pixels of one row, the first
// at column px.
inline Float4 distance4(const StrokeGeometry& g, int px, float dy) {
  const Float4 lane = {0.5f, 1.5f, 2.5f, 3.5f};
  const Float4 zero = {0, 0, 0, 0};
  const Float4 one = zero + 1.0f;
  // Each pixel's centre is exact; its offset from the stroke is one rounding,
  // whatever group the pixel falls in.
  const Float4 dx = (lane + static_cast<float>(px)) - g.x0;
  const Float4 t = min4(max4(dx * g.tx + dy * g.ty, zero), one);
  const Float4 ex = dx - t * g.abx;
  const Float4 ey = dy - t * g.aby;
  return sqrt4(ex * ex + ey * ey);
}

// trunc(max(min(base − d·scale, cap), 0)), see CoverageTerms.
inline Int4 scaledCoverage4(Float4 d, float base, float scale, float cap) {
  const Float4 zero = {0, 0, 0, 0};
  return __builtin_convertvector(max4(min4(base - d * scale, zero + cap), zero), Int4);
}

// The source-over weights (0–256) for four pixels at distance d from the
// spine, of which `inside` masks those to paint, in a batch whose opacity
// per step of 8-bit coverage is opacityStep. With stamps (a batch of
// several strokes) a pixel this batch already painted only takes the
// top-up from its earlier coverage to a larger one, and the stamps are
// updated; lanes that add nothing get weight 0.
inline Int4 weights4(Float4 d, Int4 inside, const CoverageTerms& k, float opacityStep, std::uint32_t* stamps,
                     std::uint32_t stampBase) {
  const Int4 zero = {0, 0, 0, 0};
  Int4 a = scaledCoverage4(d, k.weightBase, k.weightScale, k.weightCap) & inside;
  if (stamps == nullptr) return a;
  const Int4 cov255 = scaledCoverage4(d, k.coverBase, COVER_SCALE, k.coverCap) & inside;
  const Int4 stamp = load4(stamps);
  const Int4 isSame = (stamp & ~0xff) == static_cast<std::int32_t>(stampBase);
  const Int4 before = stamp & 0xff;
  const Int4 isSkipped = (cov255 == zero) | (isSame & (cov255 <= before));
  if (isAnySet(isSame & ~isSkipped)) {
    const Float4 a0 = __builtin_convertvector(before, Float4) * opacityStep;
    const Float4 a1 = __builtin_convertvector(cov255, Float4) * opacityStep;
    const Int4 topUp = __builtin_convertvector((a1 - a0) / (1.0f - a0) * 256.0f + 0.5f, Int4);
    a = select(isSame, topUp, a);
  }
  store4(stamps, select(isSkipped, stamp, cov255 | static_cast<std::int32_t>(stampBase)));
  return select(isSkipped, zero, a);
}
#endif

#if defined(TIVAL_RASTER_VECTOR) && defined(__SSE2__)
// Four pixels blended toward src by a/256 each, as blend() does one.
inline void blend4(std::uint32_t* p, std::uint32_t src, Int4 a) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(src)), zero);
  const __m128i a16 = _mm_packs_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(a));
  const __m128i pairs = _mm_unpacklo_epi16(a16, a16);  // a0 a0 a1 a1 a2 a2 a3 a3
  const __m128i aLo = _mm_unpacklo_epi32(pairs, pairs);
  const __m128i aHi = _mm_unpackhi_epi32(pairs, pairs);
  const __m128i full = _mm_set1_epi16(256);
  const __m128i round = _mm_set1_epi16(128);
  // Per channel d·(256 − a) + s·a + 128 stays below 2^16.
  const __m128i lo = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(full, aLo)),
                                  _mm_mullo_epi16(source, aLo)),
                    round),
      8);
  const __m128i hi = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(full, aHi)),
                                  _mm_mullo_epi16(source, aHi)),
                    round),
      8);
  const __m128i out = _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(OPAQUE)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
}
#elif defined(TIVAL_RASTER_VECTOR)
inline void blend4(std::uint32_t* p, std::uint32_t src, Int4 a) {
  for (int k = 0; k < 4; ++k) {
    if (a[k] != 0) p[k] = blend(p[k], src, static_cast<std::uint32_t>(a[k]));
  }
}
#else
inline void distance4(const StrokeGeometry& g, int px, float dy, float out[4]) {
  for (int i = 0; i < 4; ++i) {
    const float dx = (static_cast<float>(px + i) + 0.5f) - g.x0;
    const float t = std::clamp(dx * g.tx + dy * g.ty, 0.0f, 1.0f);
    const float ex = dx - t * g.abx;
    const float ey = dy - t * g.aby;
    out[i] = std::sqrt(ex * ex + ey * ey);
  }
}
// trunc(max(min(base − d·scale, cap), 0)), see CoverageTerms.
inline std::uint32_t scaledCoverage(float d, float base, float scale, float cap) {
  return static_cast<std::uint32_t>(std::max(std::min(base - d * scale, cap), 0.0f));
}
#endif

#if defined(TIVAL_RASTER_AVX2)
// How a stroke's groups treat the batch's overlap marks (stamps).
enum class Marks {
  // A batch of one stroke: the weights as they are.
  None,
  // A stroke of a batch of several whose box meets no other stroke of its
  // batch in this tile: no pixel of it is painted by the batch twice, so it
  // neither reads nor writes the marks, but a pixel with no 8-bit coverage
  // takes nothing, as with marks.
  Gated,
  // Read and written: the stroke may overlap its batch's others.
  Kept,
};

// One stroke's pixels in a tile, painted eight lanes at a time: four
// columns of two rows, or for the thinnest upright strokes two columns of
// four rows. Every pixel is computed with the same operations in the same
// order as in the four-lane rows, so both give the same pixels.
struct PairPaint {
  StrokeGeometry geometry;
  int minX, minY, maxX, maxY;  // inclusive; maxX + 4 ≤ width when trimmed, else the groups from minX fit
  bool isTrimmed;              // rows cut to the stroke's reach (wide boxes)
  float x1, y1, ux, uy, length, outer;  // for trimming
  std::uint32_t colour;
  float opacityStep;
  CoverageTerms terms;
  std::uint32_t* pixels;
  int width;
  std::uint32_t* stamps;  // the tile's stamps (read and written only with Marks::Kept)
  int tileX, tileY;       // the tile's first pixel
  std::uint32_t stampBase;
};

// What every group of a stroke shares, in registers.
struct PairLanes {
  __m256 zero, one, half, abx, aby, ty, opacityStep;
  __m256 weightBase, weightScale, weightCap, coverBase, coverScale, coverCap;
  __m256i stampBase, coverMask, zeroI, source;
};

// Where a group's eight lanes sit: four columns of two rows, or two columns
// of four rows (for strokes a box of two columns or less holds). An absent
// row points at the group's first row: its lanes are masked out, and as
// rows are stored last to first, the first row's result is the one that
// stays.
template <int ROWS>
struct GroupRows {
  std::uint32_t* row[ROWS];
};

// The rows of a group whose first row starts at `first`, `stride` apart,
// with `rowsLeft` rows of the stroke after the first; a null `first` (a
// stroke without stamps) gives no rows.
template <int ROWS>
inline GroupRows<ROWS> rowsAt(std::uint32_t* first, std::size_t stride, int rowsLeft) {
  GroupRows<ROWS> rows;
  // A null pointer plus 0 stays null.
  for (int k = 0; k < ROWS; ++k) rows.row[k] = first + (k <= rowsLeft ? k * stride : 0);
  return rows;
}

__attribute__((target("avx2"), always_inline)) inline __m256i loadRows(const GroupRows<2>& r) {
  return _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.row[0])),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.row[1])));
}
__attribute__((target("avx2"), always_inline)) inline void storeRows(const GroupRows<2>& r, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(r.row[1]), _mm256_extracti128_si256(v, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(r.row[0]), _mm256_castsi256_si128(v));
}
__attribute__((target("avx2"), always_inline)) inline __m256i loadRows(const GroupRows<4>& r) {
  auto pair = [](const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  return _mm256_setr_m128i(_mm_unpacklo_epi64(pair(r.row[0]), pair(r.row[1])),
                           _mm_unpacklo_epi64(pair(r.row[2]), pair(r.row[3])));
}
__attribute__((target("avx2"), always_inline)) inline void storeRows(const GroupRows<4>& r, __m256i v) {
  const __m128i high = _mm256_extracti128_si256(v, 1);
  const __m128i low = _mm256_castsi256_si128(v);
  // Pixel rows are only 4-byte aligned: every 8-byte store here is the
  // unaligned integer store (movq), the upper halves moved down first. A
  // double store (movhpd) would be the same speed but is undefined at that
  // alignment.
  _mm_storel_epi64(reinterpret_cast<__m128i_u*>(r.row[3]), _mm_unpackhi_epi64(high, high));
  _mm_storel_epi64(reinterpret_cast<__m128i_u*>(r.row[2]), high);
  _mm_storel_epi64(reinterpret_cast<__m128i_u*>(r.row[1]), _mm_unpackhi_epi64(low, low));
  _mm_storel_epi64(reinterpret_cast<__m128i_u*>(r.row[0]), low);
}

// trunc(max(min(base − d·scale, cap), 0)), see CoverageTerms.
__attribute__((target("avx2"), always_inline)) inline __m256i scaledCoverage8(__m256 d, __m256 base, __m256 scale,
                                                                             __m256 cap) {
  return _mm256_cvttps_epi32(
      _mm256_max_ps(_mm256_min_ps(_mm256_sub_ps(base, _mm256_mul_ps(d, scale)), cap), _mm256_setzero_ps()));
}

// Eight pixels: coverage, weights, stamps as MARKS says, and the blend. dxT
// is dx·tx, the lanes' share of t that does not change from row to row.
// `inside` masks the lanes to paint.
template <Marks MARKS, int ROWS>
__attribute__((target("avx2"), always_inline)) inline void paintGroup(const PairLanes& c, __m256 dx, __m256 dxT,
                                                                      __m256 dy, __m256i inside,
                                                                      const GroupRows<ROWS>& pixels,
                                                                      const GroupRows<ROWS>& stamps) {
  const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(dxT, _mm256_mul_ps(dy, c.ty)), c.zero), c.one);
  const __m256 ex = _mm256_sub_ps(dx, _mm256_mul_ps(t, c.abx));
  const __m256 ey = _mm256_sub_ps(dy, _mm256_mul_ps(t, c.aby));
  const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)));
  __m256i a = _mm256_and_si256(scaledCoverage8(d, c.weightBase, c.weightScale, c.weightCap), inside);
  if constexpr (MARKS == Marks::Gated) {
    // What the marks would give a pixel this batch has not painted yet.
    const __m256i cover = scaledCoverage8(d, c.coverBase, c.coverScale, c.coverCap);
    a = _mm256_andnot_si256(_mm256_cmpeq_epi32(cover, c.zeroI), a);
  }
  if constexpr (MARKS == Marks::Kept) {
    const __m256i cover = _mm256_and_si256(scaledCoverage8(d, c.coverBase, c.coverScale, c.coverCap), inside);
    const __m256i stamp = loadRows(stamps);
    const __m256i isSame = _mm256_cmpeq_epi32(_mm256_andnot_si256(c.coverMask, stamp), c.stampBase);
    const __m256i before = _mm256_and_si256(stamp, c.coverMask);
    const __m256i isSkipped = _mm256_or_si256(_mm256_cmpeq_epi32(cover, c.zeroI),
                                              _mm256_andnot_si256(_mm256_cmpgt_epi32(cover, before), isSame));
    // Worked out for every group: whether a group tops up is too irregular
    // for a branch to pay.
    const __m256 a0 = _mm256_mul_ps(_mm256_cvtepi32_ps(before), c.opacityStep);
    const __m256 a1 = _mm256_mul_ps(_mm256_cvtepi32_ps(cover), c.opacityStep);
    const __m256i topUp = _mm256_cvttps_epi32(_mm256_add_ps(
        _mm256_mul_ps(_mm256_div_ps(_mm256_sub_ps(a1, a0), _mm256_sub_ps(c.one, a0)), _mm256_set1_ps(256.0f)),
        c.half));
    a = _mm256_blendv_epi8(a, topUp, isSame);
    storeRows(stamps, _mm256_blendv_epi8(_mm256_or_si256(cover, c.stampBase), stamp, isSkipped));
    a = _mm256_andnot_si256(isSkipped, a);
  }

  // dst + (src − dst)·a/256 per channel, rounded as blend() does: with the
  // weight as a·128 (32767 for a full 256), the rounding multiply gives
  // ((src − dst)·a + 128) >> 8 exactly. Source and destination are both
  // opaque, so alpha stays 0xff.
  const __m256i a15 = _mm256_min_epi32(_mm256_slli_epi32(a, 7), _mm256_set1_epi32(32767));
  const __m256i aLo = _mm256_shuffle_epi8(a15, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1,
                                                                0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
  const __m256i aHi = _mm256_shuffle_epi8(a15, _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12,
                                                                13, 8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13,
                                                                12, 13));
  const __m256i dst = loadRows(pixels);
  const __m256i dstLo = _mm256_unpacklo_epi8(dst, c.zeroI);
  const __m256i dstHi = _mm256_unpackhi_epi8(dst, c.zeroI);
  const __m256i lo = _mm256_add_epi16(dstLo, _mm256_mulhrs_epi16(_mm256_sub_epi16(c.source, dstLo), aLo));
  const __m256i hi = _mm256_add_epi16(dstHi, _mm256_mulhrs_epi16(_mm256_sub_epi16(c.source, dstHi), aHi));
  storeRows(pixels, _mm256_packus_epi16(lo, hi));
}

template <Marks MARKS>
__attribute__((target("avx2"), always_inline)) inline void paintPairsAvx2(const PairPaint& job) {
  const StrokeGeometry& g = job.geometry;
  PairLanes c;
  c.zero = _mm256_setzero_ps();
  c.one = _mm256_set1_ps(1.0f);
  c.half = _mm256_set1_ps(0.5f);
  c.abx = _mm256_set1_ps(g.abx);
  c.aby = _mm256_set1_ps(g.aby);
  c.ty = _mm256_set1_ps(g.ty);
  c.opacityStep = _mm256_set1_ps(job.opacityStep);
  c.weightBase = _mm256_set1_ps(job.terms.weightBase);
  c.weightScale = _mm256_set1_ps(job.terms.weightScale);
  c.weightCap = _mm256_set1_ps(job.terms.weightCap);
  c.coverBase = _mm256_set1_ps(job.terms.coverBase);
  c.coverScale = _mm256_set1_ps(COVER_SCALE);
  c.coverCap = _mm256_set1_ps(job.terms.coverCap);
  c.stampBase = _mm256_set1_epi32(static_cast<int>(job.stampBase));
  c.coverMask = _mm256_set1_epi32(0xff);
  c.zeroI = _mm256_setzero_si256();
  c.source = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(OPAQUE | job.colour)), c.zeroI);
  const __m256 x0 = _mm256_set1_ps(g.x0);
  const __m256 tx = _mm256_set1_ps(g.tx);
  const __m256 laneCentre = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 0.5f, 1.5f, 2.5f, 3.5f);
  const __m256i laneColumn = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
  const std::size_t stride = static_cast<std::size_t>(job.width);
  constexpr int STAMP_STRIDE = CapsuleRasteriser::TILE_SIZE;
  // The stamp of pixel (x, y), or null for a stroke that keeps none.
  auto stampsAt = [&job](int y, int x) -> std::uint32_t* {
    if constexpr (MARKS == Marks::Kept) {
      return job.stamps + static_cast<std::size_t>(y - job.tileY) * STAMP_STRIDE + (x - job.tileX);
    } else {
      return nullptr;
    }
  };

  if (!job.isTrimmed && job.maxX - job.minX < 2) {
    // A thin upright stroke: one group of two columns per four rows.
    const __m256 dx = _mm256_sub_ps(
        _mm256_add_ps(_mm256_set1_ps(static_cast<float>(job.minX)), _mm256_setr_ps(0.5f, 1.5f, 0.5f, 1.5f, 0.5f, 1.5f, 0.5f, 1.5f)),
        x0);
    const __m256 dxT = _mm256_mul_ps(dx, tx);
    const __m256i columns =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(job.maxX - job.minX + 1), _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1));
    const __m256i laneRow = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    // Row py + k's centre is py + k + 0.5, exactly as the four-lane rows
    // work it out.
    const __m256 rowCentre = _mm256_setr_ps(0.5f, 0.5f, 1.5f, 1.5f, 2.5f, 2.5f, 3.5f, 3.5f);
    const __m256 y0 = _mm256_set1_ps(g.y0);
    for (int py = job.minY; py <= job.maxY; py += 4) {
      const int rowsLeft = job.maxY - py;  // rows after py
      const __m256i inside = _mm256_and_si256(columns, _mm256_cmpgt_epi32(_mm256_set1_epi32(rowsLeft + 1), laneRow));
      const __m256 dy = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(py)), rowCentre), y0);
      paintGroup<MARKS>(c, dx, dxT, dy, inside,
                        rowsAt<4>(job.pixels + static_cast<std::size_t>(py) * stride + job.minX, stride, rowsLeft),
                        rowsAt<4>(stampsAt(py, job.minX), STAMP_STRIDE, rowsLeft));
    }
    return;
  }

  if (!job.isTrimmed) {
    // The usual stroke: one group of four columns per row pair, or two
    // side by side for a box of five to eight columns.
    const int columns = job.maxX - job.minX + 1;
    const bool hasRight = columns > 4;
    const __m256 dxLeft =
        _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(job.minX)), laneCentre), x0);
    const __m256 dxRight =
        _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(job.minX + 4)), laneCentre), x0);
    const __m256 dxTLeft = _mm256_mul_ps(dxLeft, tx);
    const __m256 dxTRight = _mm256_mul_ps(dxRight, tx);
    const __m256i firstRow = _mm256_setr_epi32(-1, -1, -1, -1, 0, 0, 0, 0);
    const __m256i bothLeft = _mm256_cmpgt_epi32(_mm256_set1_epi32(columns), laneColumn);
    const __m256i bothRight = _mm256_cmpgt_epi32(_mm256_set1_epi32(columns - 4), laneColumn);
    for (int py = job.minY; py <= job.maxY; py += 2) {
      const int rowsLeft = job.maxY - py;
      const __m256i rows = rowsLeft >= 1 ? _mm256_set1_epi32(-1) : firstRow;
      const __m256 dy = _mm256_setr_m128(_mm_set1_ps(static_cast<float>(py) + 0.5f - g.y0),
                                         _mm_set1_ps(static_cast<float>(py + 1) + 0.5f - g.y0));
      std::uint32_t* p0 = job.pixels + static_cast<std::size_t>(py) * stride + job.minX;
      paintGroup<MARKS>(c, dxLeft, dxTLeft, dy, _mm256_and_si256(bothLeft, rows),
                        rowsAt<2>(p0, stride, rowsLeft), rowsAt<2>(stampsAt(py, job.minX), STAMP_STRIDE, rowsLeft));
      if (hasRight) {
        paintGroup<MARKS>(c, dxRight, dxTRight, dy, _mm256_and_si256(bothRight, rows),
                          rowsAt<2>(p0 + 4, stride, rowsLeft),
                          rowsAt<2>(stampsAt(py, job.minX + 4), STAMP_STRIDE, rowsLeft));
      }
    }
    return;
  }

  // A wide stroke: each row trimmed to the stroke's reach.
  for (int py = job.minY; py <= job.maxY; py += 2) {
    // Each row's pixels lo..hi; an absent or missed row gets lo > hi, and
    // the lanes of an absent row are masked out.
    const int rowsLeft = job.maxY - py;
    const float cy0 = static_cast<float>(py) + 0.5f;
    const float cy1 = static_cast<float>(py + 1) + 0.5f;
    auto trim = [&](float cy, int& lo, int& hi) {
      const Span span = rowSpan(cy, g.x0, g.y0, job.x1, job.y1, job.ux, job.uy, job.length, job.outer);
      if (!(span.lo <= span.hi)) {
        hi = lo - 1;
        return;
      }
      lo = std::max(job.minX, static_cast<int>(std::ceil(span.lo - 0.5f)));
      hi = std::min(job.maxX, static_cast<int>(std::floor(span.hi - 0.5f)));
    };
    int lo0 = job.minX, hi0 = job.maxX, lo1 = job.minX, hi1 = job.minX - 1;
    trim(cy0, lo0, hi0);
    if (rowsLeft >= 1) trim(cy1, lo1, hi1);
    const bool has0 = lo0 <= hi0, has1 = lo1 <= hi1;
    if (!has0 && !has1) continue;
    const int fromX = has0 ? (has1 ? std::min(lo0, lo1) : lo0) : lo1;
    const int toX = has0 ? (has1 ? std::max(hi0, hi1) : hi0) : hi1;
    const __m256i laneLo = _mm256_setr_m128i(_mm_set1_epi32(lo0 - 1), _mm_set1_epi32(lo1 - 1));
    const __m256i laneHi = _mm256_setr_m128i(_mm_set1_epi32(hi0 + 1), _mm_set1_epi32(hi1 + 1));
    const __m256 dy = _mm256_setr_m128(_mm_set1_ps(cy0 - g.y0), _mm_set1_ps(cy1 - g.y0));
    std::uint32_t* row0 = job.pixels + static_cast<std::size_t>(py) * stride;
    for (int groupX = fromX; groupX <= toX; groupX += 4) {
      const __m256i laneX = _mm256_add_epi32(_mm256_set1_epi32(groupX), laneColumn);
      const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(laneX, laneLo), _mm256_cmpgt_epi32(laneHi, laneX));
      const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(groupX)), laneCentre), x0);
      paintGroup<MARKS>(c, dx, _mm256_mul_ps(dx, tx), dy, inside, rowsAt<2>(row0 + groupX, stride, rowsLeft),
                        rowsAt<2>(stampsAt(py, groupX), STAMP_STRIDE, rowsLeft));
    }
  }
}
#endif

}  // namespace

namespace {

// The pixels a stroke can cover: those whose centres lie less than `reach`
// from the box x0..x1 × y0..y1 (x0 ≤ x1, y0 ≤ y1), inside a buffer of
// width × height. Empty on an axis when lo > hi.
struct PixelBox {
  int minX, minY, maxX, maxY;
};
inline PixelBox pixelsWithin(float x0, float y0, float x1, float y1, float reach, int width, int height) {
  // Centre p + 0.5 strictly inside (a − reach, b + reach): at `reach` or
  // further a stroke covers nothing. So lo = floor(a − reach − 0.5) + 1 and
  // hi = ceil(b + reach − 0.5) − 1 = −floor(−(b + reach − 0.5)) − 1, the
  // bounds clamped before converting, so far-off coordinates stay in range
  // of int.
#if defined(__SSE2__)
  const __m128 edges = _mm_setr_ps((x0 - reach) - 0.5f, (y0 - reach) - 0.5f, -((x1 + reach) - 0.5f),
                                   -((y1 + reach) - 0.5f));
  const __m128 clamped = _mm_min_ps(
      _mm_max_ps(edges, _mm_setr_ps(-1.0f, -1.0f, -static_cast<float>(width), -static_cast<float>(height))),
      _mm_setr_ps(static_cast<float>(width), static_cast<float>(height), 1.0f, 1.0f));
  const __m128i truncated = _mm_cvttps_epi32(clamped);
  // Truncation rounds up below zero: take one off where it did.
  const __m128i floored =
      _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), clamped)));
  alignas(16) std::int32_t f[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(f), floored);
  return {f[0] + 1, f[1] + 1, -f[2] - 1, -f[3] - 1};
#else
  auto floorToInt = [](float v) {
    const int i = static_cast<int>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
  };
  auto lowest = [&](float a, int last) { return floorToInt(std::clamp((a - reach) - 0.5f, -1.0f, static_cast<float>(last) + 1.0f)) + 1; };
  auto highest = [&](float b, int last) {
    return -floorToInt(-std::clamp((b + reach) - 0.5f, -1.0f, static_cast<float>(last) + 1.0f)) - 1;
  };
  return {lowest(x0, width - 1), lowest(y0, height - 1), highest(x1, width - 1), highest(y1, height - 1)};
#endif
}

}  // namespace

void CapsuleRasteriser::setWideLanesAllowed(bool isAllowed) { isWideLanesAllowed = isAllowed; }

CapsuleRasteriser::CapsuleRasteriser(FrameBuffer& target, int workers) : target_(target) { setWorkers(workers); }

CapsuleRasteriser::~CapsuleRasteriser() = default;

void CapsuleRasteriser::setWorkers(int workers) {
  const int count = workers > 0 ? workers : WorkerCrew::defaultSize();
  if (count == workers_ && !stamps_.empty()) return;
  workers_ = count;
  crew_.reset();
  stamps_.assign(STAMPS_PER_WORKER * static_cast<std::size_t>(workers_), 0);
}

void CapsuleRasteriser::runOnWorkers(void (*task)(void*, int), void* context) {
  if (workers_ <= 1) {
    task(context, 0);
    return;
  }
  if (crew_ == nullptr) crew_ = std::make_unique<WorkerCrew>(workers_);
  crew_->run(task, context);
}

void CapsuleRasteriser::prepareTiles(int listSets) {
  const int tilesX = (target_.width() + TILE_SIZE - 1) / TILE_SIZE;
  const int tilesY = (target_.height() + TILE_SIZE - 1) / TILE_SIZE;
  const std::size_t tileCount = static_cast<std::size_t>(tilesX) * tilesY;
  if (tilesX != tilesX_ || tilesY != tilesY_) {
    tilesX_ = tilesX;
    tilesY_ = tilesY;
    tileStrokes_.clear();
    recordRoom(FRAME_STROKE_RESERVE);
    orderRoom(FRAME_STROKE_RESERVE);
    batchRoom(FRAME_STROKE_RESERVE);
    tileCosts_.assign(tileCount, FIRST_TILE_COST);
  }
  if (tileStrokes_.size() < tileCount * static_cast<std::size_t>(listSets)) {
    // Room for a busy frame up front, so the lists rarely grow once running.
    const std::size_t had = tileStrokes_.size();
    tileStrokes_.resize(tileCount * static_cast<std::size_t>(listSets));
    for (std::size_t k = had; k < tileStrokes_.size(); ++k) tileStrokes_[k].reserve(TILE_STROKE_RESERVE);
  }
  listSets_ = listSets;
}

void CapsuleRasteriser::beginBatch(std::uint32_t rgb, double opacity) {
  setBatch(batchRoom(1), rgb, opacity, 0);
  addBatches(1);
}

void CapsuleRasteriser::setBatch(std::uint32_t batch, std::uint32_t rgb, double opacity, std::uint32_t strokeCount,
                                 bool isStreamed) {
  const float clamped = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
  // Rounded to the nearest 1/256 step (the value is never negative).
  writeBatch(batch,
             {rgb & 0x00ffffffu, clamped / 255.0f, static_cast<std::uint32_t>(clamped * 256.0f + 0.5f), strokeCount},
             isStreamed);
}

void CapsuleRasteriser::setBatch256(std::uint32_t batch, std::uint32_t rgb, int opacity256, std::uint32_t strokeCount,
                                    bool isStreamed) {
  // k / 256 is exact in a float, so this is what setBatch() gives for it.
  static const auto steps = [] {
    std::array<float, 257> s{};
    for (int k = 0; k <= 256; ++k) s[static_cast<std::size_t>(k)] = (static_cast<float>(k) / 256.0f) / 255.0f;
    return s;
  }();
  const int k = std::clamp(opacity256, 0, 256);
  writeBatch(batch, {rgb & 0x00ffffffu, steps[static_cast<std::size_t>(k)], static_cast<std::uint32_t>(k), strokeCount},
             isStreamed);
}

void CapsuleRasteriser::writeBatch(std::uint32_t batch, const BatchRecord& record, bool isStreamed) {
#if defined(__SSE2__)
  // Put together in a register: assembled field by field in memory and
  // then read as one 16-byte value, the record would wait on its parts'
  // stores instead of being forwarded from them.
  const int opacityStep = _mm_cvtsi128_si32(_mm_castps_si128(_mm_set_ss(record.opacityStep)));
  const __m128i v = _mm_setr_epi32(static_cast<int>(record.colour), opacityStep, static_cast<int>(record.opacity256),
                                   static_cast<int>(record.strokeCount));
  auto* at = reinterpret_cast<__m128i*>(&batches_[batch]);
  if (isStreamed) {
    _mm_stream_si128(at, v);
  } else {
    _mm_store_si128(at, v);
  }
#else
  (void)isStreamed;
  batches_[batch] = record;
#endif
}

std::uint32_t CapsuleRasteriser::batchRoom(std::size_t count) {
  if (batches_.size() < batchCount_ + count) batches_.resize(std::max(batchCount_ + count, 2 * batches_.size()));
  return static_cast<std::uint32_t>(batchCount_);
}

CapsuleRasteriser::StrokeRecord* CapsuleRasteriser::recordRoom(std::size_t count) {
  if (records_.size() < recordCount_ + count) records_.resize(recordCount_ + count);
  return records_.data() + recordCount_;
}

CapsuleRasteriser::StrokeRef* CapsuleRasteriser::orderRoom(std::size_t count) {
  if (order_.size() < orderCount_ + count) order_.resize(orderCount_ + count);
  return order_.data() + orderCount_;
}

void CapsuleRasteriser::prepare(StrokeRecord& out, float x0, float y0, float x1, float y1, float width,
                                bool isStreamed) const {
  const float radius = width * 0.5f;
  StrokeRecord record{x0, y0, x1, y1, radius, 0, 0, -1, -1};
  if (radius > 0.0f && std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
      std::isfinite(radius)) {
    const PixelBox box = pixelsWithin(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1),
                                       radius + 0.5f, target_.width(), target_.height());
    record.minX = box.minX;
    record.minY = box.minY;
    record.maxX = box.maxX;
    record.maxY = box.maxY;
  }
#if defined(__SSE2__)
  if (isStreamed) {
    // Records are 4-byte aligned: word by word. Neighbouring records are
    // written one after another, so the words still leave as whole lines.
    static_assert(sizeof(StrokeRecord) == 9 * sizeof(std::int32_t), "a record is nine words");
    std::int32_t words[9];
    std::memcpy(words, &record, sizeof words);
    auto* to = reinterpret_cast<std::int32_t*>(&out);
    for (int k = 0; k < 9; ++k) _mm_stream_si32(to + k, words[k]);
    return;
  }
#else
  (void)isStreamed;
#endif
  out = record;
}

void CapsuleRasteriser::stroke(float x0, float y0, float x1, float y1, float width) {
  if (batchCount_ == 0 || batches_[batchCount_ - 1].opacity256 == 0) return;
  StrokeRecord record;
  prepare(record, x0, y0, x1, y1, width);
  if (record.minX > record.maxX || record.minY > record.maxY) return;
  ++batches_[batchCount_ - 1].strokeCount;
  *orderRoom(1) = {static_cast<std::uint32_t>(recordCount_), static_cast<std::uint32_t>(batchCount_ - 1)};
  addToOrder(1);
  *recordRoom(1) = record;
  addRecords(1);
}

void CapsuleRasteriser::binStrokes(std::size_t from, std::size_t to, int listSet) {
  const std::size_t tileCount = static_cast<std::size_t>(tilesX_) * tilesY_;
  std::vector<StrokeRef>* lists = tileStrokes_.data() + tileCount * static_cast<std::size_t>(listSet);
  for (std::size_t k = from; k < to; ++k) {
    // The records are in whatever order their maker keeps them (a frame's
    // are scattered over the painting order): ask for them ahead.
    if (k + 16 < to) __builtin_prefetch(&records_[order_[k + 16].record]);
    const StrokeRef ref = order_[k];
    const StrokeRecord& s = records_[ref.record];
    if (s.minX > s.maxX || s.minY > s.maxY) continue;
    // A batch with no opacity paints nothing.
    if (batches_[ref.batch].opacity256 == 0) continue;
    const int tyEnd = s.maxY / TILE_SIZE;
    const int txEnd = s.maxX / TILE_SIZE;
    for (int ty = s.minY / TILE_SIZE; ty <= tyEnd; ++ty) {
      std::vector<StrokeRef>* row = lists + static_cast<std::size_t>(ty) * tilesX_;
      for (int tx = s.minX / TILE_SIZE; tx <= txEnd; ++tx) row[tx].push_back(ref);
    }
  }
}

void CapsuleRasteriser::paintTile(int index, TilePrelude prelude, void* context, std::uint32_t* stamps) {
  const int tx = index % tilesX_;
  const int ty = index / tilesX_;
  const Clip clip{tx * TILE_SIZE, ty * TILE_SIZE, std::min(target_.width(), (tx + 1) * TILE_SIZE) - 1,
                  std::min(target_.height(), (ty + 1) * TILE_SIZE) - 1};
  if (prelude != nullptr) prelude(context, clip.x0, clip.y0, clip.x1, clip.y1);
  const std::size_t tileCount = static_cast<std::size_t>(tilesX_) * tilesY_;
  bool isEmpty = true;
  for (int set = 0; set < listSets_; ++set) {
    isEmpty = isEmpty && tileStrokes_[tileCount * static_cast<std::size_t>(set) + index].empty();
  }
  if (isEmpty) return;
  std::fill(stamps, stamps + STAMPS_PER_WORKER, 0u);
  // Each list set holds strokes later than the one before, so painting the
  // sets in turn paints the tile's strokes in order. A batch's run of
  // strokes may go on from one set's list into the next: the batch of the
  // tile's last stroke painted so far.
  std::uint32_t before = NO_BATCH;
  for (int set = 0; set < listSets_; ++set) {
    auto& list = tileStrokes_[tileCount * static_cast<std::size_t>(set) + index];
#if defined(TIVAL_RASTER_AVX2)
    if (isWideLanesAllowed && hasAvx2()) {
      if (list.empty()) continue;
      // The batch of the tile's stroke just after this list.
      std::uint32_t after = NO_BATCH;
      for (int other = set + 1; other < listSets_ && after == NO_BATCH; ++other) {
        const auto& later = tileStrokes_[tileCount * static_cast<std::size_t>(other) + index];
        if (!later.empty()) after = later.front().batch;
      }
      paintTileWide(list, clip, stamps, before, after);
      before = list.back().batch;
      list.clear();
      continue;
    }
#endif
    // A tile's strokes are scattered over the frame's stroke and batch
    // records: ask for them a few strokes ahead.
    const std::size_t count = list.size();
    for (std::size_t k = 0; k < count; ++k) {
      if (k + 8 < count) {
        __builtin_prefetch(&records_[list[k + 8].record]);
        __builtin_prefetch(&batches_[list[k + 8].batch]);
      }
      paintStroke(records_[list[k].record], list[k].batch, clip, clip.x0, clip.y0, stamps);
    }
    list.clear();
  }
}

void CapsuleRasteriser::beginPainting(int parts) {
  prepareTiles(parts);
  binShares_.setParts(parts);
  if (runsPaintedCount_ < static_cast<std::size_t>(parts)) {
    runsPaintedCount_ = static_cast<std::size_t>(parts);
    runsPainted_ = std::make_unique<std::atomic<std::uint32_t>[]>(runsPaintedCount_);
    for (std::size_t p = 0; p < runsPaintedCount_; ++p) runsPainted_[p].store(0, std::memory_order_relaxed);
  }
  // A run is painted this time when its flag holds this serial (never 0),
  // so the flags are cleared only when the serial wraps round.
  if (++paintingSerial_ == 0) {
    for (std::size_t p = 0; p < runsPaintedCount_; ++p) runsPainted_[p].store(0, std::memory_order_relaxed);
    paintingSerial_ = 1;
  }
  // The tiles are cut into runs, one per part, so that each run took about
  // as long to paint as the others in the last frames (strokes differ in
  // size and the sky costs as much as a good many of them, so time is the
  // fairest measure). A run's pixels stay in the cache of the core that
  // paints them, as the runs move little from one frame to the next.
  const int tileCount = tilesX_ * tilesY_;
  runEnds_.assign(static_cast<std::size_t>(parts), tileCount);
  std::uint64_t total = 0;
  for (const std::uint64_t cost : tileCosts_) total += cost;
  std::uint64_t sum = 0;
  int part = 0;
  const auto partCount = static_cast<std::uint64_t>(parts);
  for (int t = 0; t < tileCount && part < parts - 1; ++t) {
    sum += tileCosts_[static_cast<std::size_t>(t)];
    while (part < parts - 1 && sum * partCount >= total * static_cast<std::uint64_t>(part + 1)) {
      runEnds_[static_cast<std::size_t>(part++)] = t + 1;
    }
  }
}

void CapsuleRasteriser::binPart(int part) {
  const auto [from, to] = binShares_.range(orderCount_, part);
  if (listSets_ == 1) {
    binStrokes(from, to, part);
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  binStrokes(from, to, part);
  binShares_.setTime(part, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                               .count());
}

void CapsuleRasteriser::paintPart(int part, TilePrelude prelude, void* context) {
  std::uint32_t* stamps = stamps_.data() + STAMPS_PER_WORKER * static_cast<std::size_t>(part);
  const int from = part == 0 ? 0 : runEnds_[static_cast<std::size_t>(part - 1)];
  const int to = runEnds_[static_cast<std::size_t>(part)];
  if (listSets_ == 1) {
    // One part: nothing to balance.
    for (int t = from; t < to; ++t) paintTile(t, prelude, context, stamps);
    return;
  }
  auto paintTimed = [&](int t) {
    const auto started = std::chrono::steady_clock::now();
    paintTile(t, prelude, context, stamps);
    // Smoothed over frames, so that one slow moment moves the runs little;
    // at least 1, so no tile counts as free.
    const auto took = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    std::uint64_t& cost = tileCosts_[static_cast<std::size_t>(t)];
    cost = std::max<std::uint64_t>(1, (cost + took) / 2);
  };
  // The last tile of the run before may reach into a first tile partway
  // along a row: that one waits until the run before is painted.
  const bool isFirstLast = from < to && from % tilesX_ != 0;
  for (int t = isFirstLast ? from + 1 : from; t < to; ++t) paintTimed(t);
  if (isFirstLast) {
    while (runsPainted_[static_cast<std::size_t>(part - 1)].load(std::memory_order_acquire) != paintingSerial_) {
      std::this_thread::yield();
    }
    paintTimed(from);
  }
  runsPainted_[static_cast<std::size_t>(part)].store(paintingSerial_, std::memory_order_release);
}

void CapsuleRasteriser::copyTo(std::uint32_t* to, std::size_t stride) {
  const int width = target_.width(), height = target_.height();
  if (width == 0 || height == 0) return;
  const int tileCount = tilesX_ * tilesY_;
  const bool hasRuns = workers_ > 1 && tilesX_ == (width + TILE_SIZE - 1) / TILE_SIZE &&
                       tilesY_ == (height + TILE_SIZE - 1) / TILE_SIZE &&
                       runEnds_.size() == static_cast<std::size_t>(workers_) && runEnds_.back() == tileCount;
  if (!hasRuns) {
    // One thread, or nothing painted in runs of tiles of this size yet.
    const std::uint32_t* from = target_.pixels();
    const auto rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    for (int y = 0; y < height; ++y) {
      std::memcpy(to + static_cast<std::size_t>(y) * stride, from + static_cast<std::size_t>(y) * width, rowBytes);
    }
    return;
  }
  struct Copy {
    CapsuleRasteriser* self;
    std::uint32_t* to;
    std::size_t stride;
  } copy{this, to, stride};
  runOnWorkers(
      [](void* context, int worker) {
        const Copy& c = *static_cast<const Copy*>(context);
        const auto& ends = c.self->runEnds_;
        const int from = worker == 0 ? 0 : ends[static_cast<std::size_t>(worker - 1)];
        c.self->copyTiles(from, ends[static_cast<std::size_t>(worker)], c.to, c.stride);
      },
      &copy);
}

void CapsuleRasteriser::copyTiles(int from, int to, std::uint32_t* out, std::size_t stride) const {
  const int width = target_.width(), height = target_.height();
  const std::uint32_t* pixels = target_.pixels();
  // A run's tiles along one row of tiles are one span of each pixel row.
  for (int t = from; t < to;) {
    const int ty = t / tilesX_;
    const int rowEnd = std::min(to, (ty + 1) * tilesX_);
    const int x0 = (t - ty * tilesX_) * TILE_SIZE;
    const int x1 = std::min(width, (rowEnd - ty * tilesX_) * TILE_SIZE);
    const auto bytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
    for (int y = ty * TILE_SIZE; y < std::min(height, (ty + 1) * TILE_SIZE); ++y) {
      std::memcpy(out + static_cast<std::size_t>(y) * stride + x0, pixels + static_cast<std::size_t>(y) * width + x0,
                  bytes);
    }
    t = rowEnd;
  }
}

void CapsuleRasteriser::endPainting() {
  binShares_.rebalance();
  recordCount_ = 0;
  orderCount_ = 0;
  // The batch in force stays in force for strokes after this.
  if (batchCount_ > 1) {
    batches_[0] = batches_[batchCount_ - 1];
    batchCount_ = 1;
  }
  if (batchCount_ > 0) batches_[0].strokeCount = 0;
}

void CapsuleRasteriser::finish(TilePrelude prelude, void* context) {
  if (orderCount_ > 0 || prelude != nullptr) {
    beginPainting(workers_);
    if (workers_ <= 1) {
      binPart(0);
      paintPart(0, prelude, context);
    } else {
      // Each worker lists a share of the strokes in its own set of tile
      // lists, then, once all are listed, paints its run of tiles.
      struct Run {
        CapsuleRasteriser* self;
        TilePrelude prelude;
        void* context;
        std::atomic<int> binned{0};
      } run{this, prelude, context};
      runOnWorkers(
          [](void* c, int worker) {
            auto& r = *static_cast<Run*>(c);
            r.self->binPart(worker);
            r.binned.fetch_add(1, std::memory_order_acq_rel);
            while (r.binned.load(std::memory_order_acquire) < r.self->workers_) std::this_thread::yield();
            r.self->paintPart(worker, r.prelude, r.context);
          },
          &run);
    }
  }
  endPainting();
}

std::uint32_t CapsuleRasteriser::strokesApart(const std::vector<StrokeRef>& list, std::size_t from, std::size_t to,
                                              std::uint32_t batchBefore, std::uint32_t batchAfter) const {
  const std::size_t count = to - from;
  const std::uint32_t batch = list[from].batch;
  // A run that goes on in the tile's other lists, or a long one (rare, and
  // its strokes mostly crowd together), keeps its marks.
  if (count > MAX_RUN_APART || (from == 0 && batch == batchBefore) || (to == list.size() && batch == batchAfter)) {
    return 0;
  }
  // A stroke's box holds every pixel it can paint: strokes whose boxes
  // meet no other's in the run paint no pixel the batch paints twice.
  std::uint32_t apart = (1u << count) - 1;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const StrokeRecord& a = records_[list[from + i].record];
    for (std::size_t j = i + 1; j < count; ++j) {
      const StrokeRecord& b = records_[list[from + j].record];
      if (a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY) {
        apart &= ~((1u << i) | (1u << j));
      }
    }
  }
  return apart;
}

#if defined(TIVAL_RASTER_AVX2)
// Every stroke of a tile painted with eight lanes when every group of four
// fits inside the row (groups start at minX when the box is walked whole,
// anywhere up to maxX when rows are trimmed); the few strokes at the right
// edge take the four-lane rows. One function for the whole tile, so the
// lanes' constants are set up once, not per stroke.
__attribute__((target("avx2"))) void CapsuleRasteriser::paintTileWide(const std::vector<StrokeRef>& list,
                                                                      const Clip& clip, std::uint32_t* stamps,
                                                                      std::uint32_t batchBefore,
                                                                      std::uint32_t batchAfter) {
  const std::size_t count = list.size();
  const int width = target_.width();
  std::uint32_t* pixels = target_.pixels();
  // The end of the run of one batch's strokes that stroke k is in, and
  // which of the run's strokes from k on lie apart from the rest (a bit
  // each, stroke k's the lowest).
  std::size_t runEnd = 0;
  std::uint32_t apartInRun = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // A tile's strokes are scattered over the frame's stroke and batch
    // records: ask for them a few strokes ahead.
    if (k + 8 < count) {
      __builtin_prefetch(&records_[list[k + 8].record]);
      __builtin_prefetch(&batches_[list[k + 8].batch]);
    }
    const StrokeRecord& s = records_[list[k].record];
    const std::uint32_t batchIndex = list[k].batch;
    const BatchRecord& batch = batches_[batchIndex];
    if (k == runEnd) {
      runEnd = k + 1;
      while (runEnd < count && list[runEnd].batch == batchIndex) ++runEnd;
      apartInRun = batch.strokeCount > 1 ? strokesApart(list, k, runEnd, batchBefore, batchAfter) : 0;
    }
    const bool isApart = (apartInRun & 1u) != 0;
    apartInRun >>= 1;
    const int minX = std::max(s.minX, clip.x0), maxX = std::min(s.maxX, clip.x1);
    const int minY = std::max(s.minY, clip.y0), maxY = std::min(s.maxY, clip.y1);
    if (minX > maxX || minY > maxY) continue;
    const bool isNarrow = maxX - minX < 8;
    const int lastGroupEnd = isNarrow ? minX + ((maxX - minX) / 4 + 1) * 4 : maxX + 4;
    if (lastGroupEnd > width) {
      paintStroke(s, batchIndex, clip, clip.x0, clip.y0, stamps);
      continue;
    }
    const float abx = s.x1 - s.x0;
    const float aby = s.y1 - s.y0;
    const float length2 = abx * abx + aby * aby;
    const Direction direction = isNarrow ? Direction{} : Direction::of(abx, aby, length2);
    const PairPaint job{StrokeGeometry::of(s.x0, s.y0, abx, aby, length2), minX, minY, maxX, maxY, !isNarrow, s.x1,
                        s.y1, direction.ux, direction.uy, direction.length, s.radius + 0.5f, batch.colour,
                        batch.opacityStep, CoverageTerms::of(s.radius, batch.opacity256), pixels, width, stamps,
                        clip.x0, clip.y0, (batchIndex + 1) << 8};
    if (batch.strokeCount <= 1) {
      paintPairsAvx2<Marks::None>(job);
    } else if (isApart) {
      paintPairsAvx2<Marks::Gated>(job);
    } else {
      paintPairsAvx2<Marks::Kept>(job);
    }
  }
}
#else
void CapsuleRasteriser::paintTileWide(const std::vector<StrokeRef>&, const Clip&, std::uint32_t*, std::uint32_t,
                                       std::uint32_t) {}
#endif

void CapsuleRasteriser::paintStroke(const StrokeRecord& s, std::uint32_t batchIndex, const Clip& clip, int tileX,
                                    int tileY, std::uint32_t* stamps) {
  const float x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1, radius = s.radius;
  const BatchRecord& batch = batches_[batchIndex];
  const float outer = radius + 0.5f;
  const int minX = std::max(s.minX, clip.x0), maxX = std::min(s.maxX, clip.x1);
  const int minY = std::max(s.minY, clip.y0), maxY = std::min(s.maxY, clip.y1);
  if (minX > maxX || minY > maxY) return;

  const float abx = x1 - x0;
  const float aby = y1 - y0;
  const float length2 = abx * abx + aby * aby;
  const std::uint32_t stampBase = (batchIndex + 1) << 8;
  const StrokeGeometry geometry = StrokeGeometry::of(x0, y0, abx, aby, length2);
  const CoverageTerms terms = CoverageTerms::of(radius, batch.opacity256);
  // Narrow boxes (most strokes: short, mostly upright streaks) are cheaper
  // to walk whole than to trim row by row; only wide ones need the
  // direction for trimming.
  const bool isNarrow = maxX - minX < 8;
  const Direction direction = isNarrow ? Direction{} : Direction::of(abx, aby, length2);
  const float length = direction.length, ux = direction.ux, uy = direction.uy;
  const std::uint32_t colour = batch.colour;
  const float opacityStep = batch.opacityStep;
  // A lone stroke cannot overlap itself, so only shared batches need stamps.
  const bool isShared = batch.strokeCount > 1;
  const int width = target_.width();
  std::uint32_t* pixels = target_.pixels();

  for (int py = minY; py <= maxY; ++py) {
    const float cy = static_cast<float>(py) + 0.5f;
    int fromX = minX, toX = maxX;
    if (!isNarrow) {
      // Only the pixels whose centres lie within reach of the stroke.
      const Span span = rowSpan(cy, x0, y0, x1, y1, ux, uy, length, outer);
      if (!(span.lo <= span.hi)) continue;
      fromX = std::max(minX, static_cast<int>(std::ceil(span.lo - 0.5f)));
      toX = std::min(maxX, static_cast<int>(std::floor(span.hi - 0.5f)));
    }
    const float dy = cy - y0;
    std::uint32_t* row = pixels + static_cast<std::size_t>(py) * width;
    std::uint32_t* stampRow = stamps + static_cast<std::size_t>(py - tileY) * TILE_SIZE - tileX;
#if defined(TIVAL_RASTER_VECTOR)
    const Int4 laneIndex = {0, 1, 2, 3};
    for (int groupX = fromX; groupX <= toX; groupX += 4) {
      // Lanes past the row's last pixel count as uncovered.
      const Int4 a = weights4(distance4(geometry, groupX, dy), laneIndex <= toX - groupX, terms, opacityStep,
                              isShared ? stampRow + groupX : nullptr, stampBase);
      if (!isAnySet(a)) continue;
      if (groupX + 4 <= width) {
        blend4(row + groupX, colour, a);
      } else {
        for (int k = 0; groupX + k < width; ++k) {
          if (a[k] != 0) row[groupX + k] = blend(row[groupX + k], colour, static_cast<std::uint32_t>(a[k]));
        }
      }
    }
#else
    for (int groupX = fromX; groupX <= toX; groupX += 4) {
      float distance[4];
      distance4(geometry, groupX, dy, distance);
      const int count = std::min(4, toX - groupX + 1);
      for (int k = 0; k < count; ++k) {
        const int px = groupX + k;
        std::uint32_t a = scaledCoverage(distance[k], terms.weightBase, terms.weightScale, terms.weightCap);
        if (isShared) {
          const std::uint32_t cov255 = scaledCoverage(distance[k], terms.coverBase, COVER_SCALE, terms.coverCap);
          if (cov255 == 0) continue;
          const std::uint32_t stamp = stampRow[px];
          if ((stamp & ~0xffu) == stampBase) {
            // Already painted by this batch: only a larger coverage adds, and
            // only the difference, so the pixel ends as if painted once.
            const std::uint32_t before = stamp & 0xffu;
            if (cov255 <= before) continue;
            const float a0 = static_cast<float>(before) * opacityStep;
            const float a1 = static_cast<float>(cov255) * opacityStep;
            a = static_cast<std::uint32_t>((a1 - a0) / (1.0f - a0) * 256.0f + 0.5f);
          }
          stampRow[px] = stampBase | cov255;
        }
        if (a == 0) continue;
        row[px] = blend(row[px], colour, a);
      }
    }
#endif
  }
}

}  // namespace tival
