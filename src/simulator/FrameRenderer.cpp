#include "simulator/FrameRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "simulator/ParticlePool.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCore.h"
#include "util/CpuFeatures.h"

namespace tival {

using SimulatorCore::nearest;

namespace {

constexpr std::size_t MIN_TABLE_SIZE = 64;

// A style table for `particles` particles: a power of two, at least twice
// as many slots (a style per particle at most, the table at most half full).
std::size_t tableSizeFor(std::size_t particles) {
  std::size_t size = MIN_TABLE_SIZE;
  while (size < particles * 2) size *= 2;
  return size;
}
// Particles styled before they are placed: few enough that their keys are
// still in the cache when they are placed.
constexpr std::size_t STYLE_CHUNK = 256;

std::uint32_t hashKey(std::uint64_t key) {
  return static_cast<std::uint32_t>((key * 0x9e3779b97f4a7c15ull) >> 32);
}

// A slot's tag: the hash's top byte, never 0 (a free slot). Tables stay far
// below 2^24 slots, so the tag and the slot index use different bits.
std::uint8_t tagOf(std::uint32_t hash) {
  const auto tag = static_cast<std::uint8_t>(hash >> 24);
  return tag != 0 ? tag : 1;
}

#if defined(__x86_64__)
// The sky over pixels x .. w − 1 of one row, eight pixels a step: per
// channel c·keep + add, shifted down by 8. Returns where it stopped (the
// last pixels that do not fill a step are left to the caller).
__attribute__((target("avx2"))) int skyRowAvx2(std::uint32_t* row, int x, int w, std::uint32_t keep,
                                               std::uint32_t add) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i keep16 = _mm256_set1_epi16(static_cast<short>(keep));
  const __m256i add16 = _mm256_set1_epi16(static_cast<short>(add));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  for (; x + 8 <= w; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    // Unpacking and packing both work within each 128-bit half, so the
    // pixels come back in their order.
    const __m256i lo =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), keep16), add16), 8);
    const __m256i hi =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), keep16), add16), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
  }
  return x;
}
#endif

}  // namespace

FrameRenderer::FrameRenderer(double devicePixelRatio) {
  for (int v = 0; v < 256; ++v) {
    const Rgb t = waterTint({v, v, v});
    tintR_[v] = static_cast<std::uint8_t>(t.r);
    tintG_[v] = static_cast<std::uint8_t>(t.g);
    tintB_[v] = static_cast<std::uint8_t>(t.b);
  }
  setDevicePixelRatio(devicePixelRatio);
}

void FrameRenderer::setDevicePixelRatio(double ratio) {
  frame_.resize(VIEW_WIDTH, VIEW_HEIGHT, ratio);
  rebuildGradient();
}

void FrameRenderer::setBackgroundBrightness(double multiplier) {
  if (multiplier == backgroundBrightness_) return;
  backgroundBrightness_ = multiplier;
  rebuildGradient();
}

// ---- drawing rules ------------------------------------------------------------

FrameRenderer::GradientSample FrameRenderer::backgroundAt(double t, double brightness) {
  const double top = std::min(255.0, nearest(33.0 * brightness));
  const double middle = std::min(255.0, nearest(20.0 * brightness));
  t = std::clamp(t, 0.0, 1.0);
  if (t <= 0.7) {
    const double u = t / 0.7;
    return {static_cast<int>(nearest(top + (middle - top) * u)), 1.0 + (0.9 - 1.0) * u};
  }
  const double u = (t - 0.7) / 0.3;
  return {static_cast<int>(nearest(middle * (1.0 - u))), 0.9 + (0.8 - 0.9) * u};
}

FrameRenderer::DropStyle FrameRenderer::moduleDropStyle(double vx, double vy, double heightAboveNozzle,
                                                        bool isBackRowOn, double effectiveStroke,
                                                        double particleSize, double sizeFactor) {
  const double speed = std::sqrt(vx * vx + vy * vy);
  const double hf = std::min(1.0, std::max(0.0, heightAboveNozzle) / 200.0);
  const double sf = std::min(1.0, speed / 500.0);
  DropStyle style{};
  double width;
  if (isBackRowOn) {
    // In front of the wash, high and fast water stands out brighter and wider.
    style.opacity = 0.6 + 0.2 * hf + 0.3 * sf;
    width = effectiveStroke * (0.8 + 0.4 * sf) * (0.9 + 0.2 * hf) * particleSize * sizeFactor;
  } else {
    style.opacity = 0.85 + 0.15 * sf;
    width = effectiveStroke * (0.8 + 0.4 * sf) * particleSize * sizeFactor;
  }
  style.width = widthSteps(width);
  style.streakLength = std::min(8.0, std::max(1.0, speed / 100.0));
  return style;
}

Rgb FrameRenderer::waterTint(Rgb c) {
  const Rgb t{std::max(0, c.r - 20), std::max(0, c.g - 10), std::min(255, c.b + 30)};
  return {static_cast<int>(nearest(0.7 * c.r + 0.3 * t.r)), static_cast<int>(nearest(0.7 * c.g + 0.3 * t.g)),
          static_cast<int>(nearest(0.7 * c.b + 0.3 * t.b))};
}

Rgb FrameRenderer::quantise5(Rgb c) {
  auto q = [](int v) { return static_cast<int>(nearest(v / 5.0)) * 5; };
  return {q(c.r), q(c.g), q(c.b)};
}

double FrameRenderer::opacitySteps(double a, double k) { return nearest(a * k * 20.0) / 20.0; }

double FrameRenderer::widthSteps(double thick) { return nearest(thick * 2.0) / 2.0; }

// ---- background -------------------------------------------------------------------

void FrameRenderer::rebuildGradient() {
  const int h = frame_.height();
  gradientAdd_.assign(static_cast<std::size_t>(h), 0);
  gradientKeep_.assign(static_cast<std::size_t>(h), 0);
  const double top = std::min(255.0, nearest(33.0 * backgroundBrightness_));
  const double middle = std::min(255.0, nearest(20.0 * backgroundBrightness_));
  for (int y = 0; y < h; ++y) {
    // Sampled at the row's centre, with the grey unrounded between stops.
    const double t = (y + 0.5) / h;
    double grey, alpha;
    if (t <= 0.7) {
      const double u = t / 0.7;
      grey = top + (middle - top) * u;
      alpha = 1.0 - 0.1 * u;
    } else {
      const double u = (t - 0.7) / 0.3;
      grey = middle * (1.0 - u);
      alpha = 0.9 - 0.1 * u;
    }
    const auto alpha256 = static_cast<std::uint32_t>(std::lround(alpha * 256.0));
    gradientKeep_[y] = 256 - alpha256;
    gradientAdd_[y] = static_cast<std::uint32_t>(std::lround(grey * alpha * 256.0)) + 128;
  }
}

void FrameRenderer::keepGradient() {
  if (gradientAdd_.size() != static_cast<std::size_t>(frame_.height())) rebuildGradient();
}

void FrameRenderer::paintBackground() {
  keepGradient();
  paintBackground(0, 0, frame_.width() - 1, frame_.height() - 1);
}

void FrameRenderer::paintBackground(int x0, int y0, int x1, int y1) {
  // Painted over the previous frame, never cleared: where the sky is not
  // opaque (the lower part of the view) moving water leaves a fading trail.
  const int w = x1 + 1;
  std::uint32_t* pixels = frame_.pixels();
  for (int y = y0; y <= y1; ++y) {
    const std::uint32_t keep = gradientKeep_[y];
    const std::uint32_t addRb = gradientAdd_[y] * 0x00010001u;
    const std::uint32_t addG = gradientAdd_[y] << 8;
    std::uint32_t* row = pixels + static_cast<std::size_t>(y) * frame_.width();
    int x = x0;
#if defined(__x86_64__)
    if (hasAvx2()) x = skyRowAvx2(row, x, w, keep, gradientAdd_[y]);
#endif
#if defined(__SSE2__)
    // Four pixels at a time; per channel c·keep + add stays below 2^16.
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep16 = _mm_set1_epi16(static_cast<short>(keep));
    const __m128i add16 = _mm_set1_epi16(static_cast<short>(gradientAdd_[y]));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 4 <= w; x += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), keep16), add16), 8);
      const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), keep16), add16), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    for (; x < w; ++x) {
      const std::uint32_t p = row[x];
      const std::uint32_t rb = (((p & 0x00ff00ffu) * keep + addRb) >> 8) & 0x00ff00ffu;
      const std::uint32_t g = (((p & 0x0000ff00u) * keep + addG) >> 8) & 0x0000ff00u;
      row[x] = 0xff000000u | rb | g;
    }
  }
}

// ---- styles ------------------------------------------------------------------------

bool FrameRenderer::styleOf(Rgb colour, double opacity, double width, double x0, double y0, double x1, double y1,
                            Styled& out) {
  // The rasteriser works in 1/256 opacity steps, so styles that differ by
  // less draw identically and share a batch.
  const int opacity256 = static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 256.0));
  // A stroke with no opacity or no width paints nothing.
  if (opacity256 <= 0 || !(width > 0.0)) return false;
  const auto halfSteps = static_cast<std::uint64_t>(std::lround(width * 2.0));
  out.key = colour.packed() | (static_cast<std::uint64_t>(opacity256) << 24) | (halfSteps << 33);
  // The width rules give whole half steps, so this is the width itself.
  out.shape.width = static_cast<float>(static_cast<double>(halfSteps) * 0.5);
  out.shape.segment[0] = static_cast<float>(x0);
  out.shape.segment[1] = static_cast<float>(y0);
  out.shape.segment[2] = static_cast<float>(x1);
  out.shape.segment[3] = static_cast<float>(y1);
  return true;
}

// Where `key` is in the share's table: its slot, or the free slot where it
// would go, and its tag.
FrameRenderer::Probe FrameRenderer::probe(const SharePart& part, std::uint64_t key) {
  const std::size_t mask = part.tableSize - 1;
  const std::uint32_t hash = hashKey(key);
  const std::uint8_t tag = tagOf(hash);
  std::size_t slot = hash & mask;
  for (std::uint8_t entry; (entry = part.tags[slot]) != 0; slot = (slot + 1) & mask) {
    if (entry == tag && part.keys[part.slotStyles[slot]] == key) break;
  }
  return {slot, tag};
}

std::uint32_t FrameRenderer::findOrAddStyle(SharePart& part, std::uint64_t key) {
  const Probe at = probe(part, key);
  if (part.tags[at.slot] != 0) return part.slotStyles[at.slot];
  // The table holds twice the share's particles, so it stays at most half
  // full.
  const auto style = static_cast<std::uint32_t>(part.styleCount++);
  part.keys[style] = key;
  part.counts[style] = 0;
  part.tags[at.slot] = at.tag;
  part.slotStyles[at.slot] = style;
  return style;
}

std::uint32_t FrameRenderer::findStyle(const SharePart& part, std::uint64_t key) {
  if (part.styleCount == 0) return NO_STYLE;
  const Probe at = probe(part, key);
  return part.tags[at.slot] != 0 ? part.slotStyles[at.slot] : NO_STYLE;
}

void FrameRenderer::sizeFor(const LayerJob* jobs, int jobCount, int workers) {
  std::size_t total = 0;
  for (int j = 0; j < jobCount; ++j) {
    LayerStyles& layer = layers_[static_cast<std::size_t>(j)];
    layer.firstParticle = total;
    total += jobs[j].count;
    if (layer.keys.size() < jobs[j].count) {  // at most a style per particle
      layer.keys.resize(jobs[j].count);
      layer.counts.resize(jobs[j].count);
      layer.fill.resize(jobs[j].count);
    }
  }
  if (styleKeys_.size() < total) {
    styleKeys_.resize(total);
    shapes_.resize(total);
    particleStyles_.resize(total);
  }
  if (isRecording_ && styles_.size() < total) {
    styles_.resize(total);
    styleColours_.resize(total);
  }
  while (shares_.size() < static_cast<std::size_t>(workers)) shares_.push_back(std::make_unique<Share>());
  for (int w = 0; w < workers; ++w) {
    for (int j = 0; j < jobCount; ++j) {
      SharePart& part = shares_[static_cast<std::size_t>(w)]->parts[static_cast<std::size_t>(j)];
      // Room for the whole layer: the shares move from frame to frame.
      const std::size_t n = jobs[j].count;
      if (part.keys.size() < n) {
        part.keys.resize(n);
        part.counts.resize(n);
        part.layerStyles.resize(n);
        part.next.resize(n);
      }
      const std::size_t size = tableSizeFor(n);
      if (part.tags.size() < size) {
        part.tags.resize(size);
        part.slotStyles.resize(size);
      }
    }
  }
}

void FrameRenderer::placeShare(const LayerJob& job, int j, int worker) {
  SharePart& part = shares_[static_cast<std::size_t>(worker)]->parts[static_cast<std::size_t>(j)];
  const auto [from, to] = shareBalance_.range(job.count, worker);
  part.from = from;
  part.to = to;
  part.styleCount = 0;
  part.tableSize = tableSizeFor(to - from);
  std::fill(part.tags.begin(), part.tags.begin() + static_cast<std::ptrdiff_t>(part.tableSize), std::uint8_t{0});
  const std::size_t first = layers_[static_cast<std::size_t>(j)].firstParticle;
  std::uint64_t* keys = styleKeys_.data() + first;
  Shape* shapes = shapes_.data() + first;
  std::uint32_t* styles = particleStyles_.data() + first;
  CapsuleRasteriser::StrokeRecord* records = records_ + first;
  const float scale = static_cast<float>(frame_.devicePixelRatio());
  // Every painting thread reads records made on the others: written past
  // the cache, as the batches are (drawLayerJobs fences before the hand-over).
  const bool isStreaming = rasteriser_.workers() > 1;
  // Neighbouring particles often share a style: the last one is tried
  // first. No style has key 0.
  std::uint64_t lastKey = 0;
  std::uint32_t lastStyle = NO_STYLE;
  for (std::size_t chunk = from; chunk < to; chunk += STYLE_CHUNK) {
    // Styled a chunk at a time, so the keys and shapes are still in the
    // cache when they are placed and recorded.
    const std::size_t end = std::min(chunk + STYLE_CHUNK, to);
    job.styleRange(job.rule, chunk, end, keys, shapes);
    for (std::size_t i = chunk; i < end; ++i) {
      const std::uint64_t key = keys[i];
      if (key == 0) {
        styles[i] = NO_STYLE;
        continue;
      }
      if (key != lastKey) {
        lastStyle = findOrAddStyle(part, key);
        lastKey = key;
      }
      ++part.counts[lastStyle];
      styles[i] = lastStyle;
      const Shape& shape = shapes[i];
      rasteriser_.prepare(records[i], shape.segment[0] * scale, shape.segment[1] * scale, shape.segment[2] * scale,
                          shape.segment[3] * scale, shape.width * scale, isStreaming);
    }
    // The styles seen so far can be merged while the rest are placed.
    part.published.store(part.styleCount, std::memory_order_release);
  }
}

void FrameRenderer::mergeStyles(int j, int worker, std::size_t from, std::size_t to) {
  LayerStyles& layer = layers_[static_cast<std::size_t>(j)];
  SharePart& part = shares_[static_cast<std::size_t>(worker)]->parts[static_cast<std::size_t>(j)];
  if (worker == 0) {
    std::copy(part.keys.begin() + static_cast<std::ptrdiff_t>(from), part.keys.begin() + static_cast<std::ptrdiff_t>(to),
              layer.keys.begin() + static_cast<std::ptrdiff_t>(from));
    layer.styleCount = to;
    return;
  }
  std::size_t count = layer.styleCount;
  for (std::size_t k = from; k < to; ++k) {
    const std::uint64_t key = part.keys[k];
    // The first earlier share that has the style decides which it is.
    std::uint32_t style = NO_STYLE;
    for (int w = 0; w < worker && style == NO_STYLE; ++w) {
      const SharePart& earlier = shares_[static_cast<std::size_t>(w)]->parts[static_cast<std::size_t>(j)];
      const std::uint32_t found = findStyle(earlier, key);
      if (found != NO_STYLE) style = w == 0 ? found : earlier.layerStyles[found];
    }
    if (style == NO_STYLE) {
      style = static_cast<std::uint32_t>(count++);
      layer.keys[style] = key;
    }
    part.layerStyles[k] = style;
  }
  layer.styleCount = count;
}

std::int64_t FrameRenderer::mergeLayer(int j, int workers) {
  LayerStyles& layer = layers_[static_cast<std::size_t>(j)];
  layer.styleCount = 0;
  const SharePart& own = shares_[0]->parts[static_cast<std::size_t>(j)];
  mergeStyles(j, 0, 0, own.styleCount);
  std::int64_t busy = 0;
  for (int w = 1; w < workers; ++w) {
    const SharePart& part = shares_[static_cast<std::size_t>(w)]->parts[static_cast<std::size_t>(j)];
    // Merged as they are published, while the share is still being placed.
    for (std::size_t done = 0;;) {
      const bool isPlaced = (layer.placed.load(std::memory_order_acquire) & (1u << w)) != 0;
      const std::size_t upTo = part.published.load(std::memory_order_acquire);
      if (upTo > done) {
        const auto started = std::chrono::steady_clock::now();
        mergeStyles(j, w, done, upTo);
        busy += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
        done = upTo;
      } else if (isPlaced) {
        break;  // the last styles were published before the share was marked placed
      } else {
        std::this_thread::yield();
      }
    }
  }
  return busy;
}

void FrameRenderer::handOutPlaces(int j, int workers) {
  LayerStyles& layer = layers_[static_cast<std::size_t>(j)];
  if (j > 0) {
    const LayerStyles& before = layers_[static_cast<std::size_t>(j - 1)];
    layer.firstStyle = before.firstStyle + before.styleCount;
    layer.firstStroke = before.firstStroke + before.strokeCount;
  } else {
    layer.firstStyle = 0;
    layer.firstStroke = 0;
  }
  auto partOf = [this, j](int w) -> SharePart& {
    return shares_[static_cast<std::size_t>(w)]->parts[static_cast<std::size_t>(j)];
  };
  // Strokes per style: the first share's styles are the layer's first ones.
  const SharePart& first = partOf(0);
  std::uint32_t* counts = layer.counts.data();
  std::copy(first.counts.begin(), first.counts.begin() + static_cast<std::ptrdiff_t>(first.styleCount), counts);
  std::fill(counts + first.styleCount, counts + layer.styleCount, 0u);
  for (int w = 1; w < workers; ++w) {
    const SharePart& part = partOf(w);
    for (std::size_t k = 0; k < part.styleCount; ++k) counts[part.layerStyles[k]] += part.counts[k];
  }
  // Each style's strokes start where the last one's end; within a style
  // each share's strokes follow the earlier shares'.
  std::uint32_t* fill = layer.fill.data();
  std::uint32_t at = 0;
  SharePart& firstPart = partOf(0);
  for (std::size_t style = 0; style < layer.styleCount; ++style) {
    if (style < firstPart.styleCount) {
      firstPart.next[style] = at;
      fill[style] = at + firstPart.counts[style];
    } else {
      fill[style] = at;
    }
    at += counts[style];
  }
  layer.strokeCount = at;
  for (int w = 1; w < workers; ++w) {
    SharePart& part = partOf(w);
    for (std::size_t k = 0; k < part.styleCount; ++k) {
      std::uint32_t& next = fill[part.layerStyles[k]];
      part.next[k] = next;
      next += part.counts[k];
    }
  }
}

void FrameRenderer::setBatches(int j, int worker, int workers) {
  const LayerStyles& layer = layers_[static_cast<std::size_t>(j)];
  const auto w = static_cast<std::size_t>(worker), n = static_cast<std::size_t>(workers);
  const std::size_t from = layer.styleCount * w / n, to = layer.styleCount * (w + 1) / n;
  // Other threads paint with these batches: written past the cache (see
  // CapsuleRasteriser::setBatch).
  const bool isStreaming = workers > 1;
  const double brightness = waterBrightness_;
  const auto firstBatch = rasterBase_ + static_cast<std::uint32_t>(layer.firstStyle);
  std::uint32_t lastRgb = 0, lastColour = strokeColour(0, brightness);
  for (std::size_t style = from; style < to; ++style) {
    const std::uint64_t key = layer.keys[style];
    const std::uint32_t rgb = keyRgb(key);
    // Neighbouring styles often differ only in width.
    if (rgb != lastRgb) {
      lastColour = strokeColour(rgb, brightness);
      lastRgb = rgb;
    }
    const int opacity256 = keyOpacity256(key);
    rasteriser_.setBatch256(firstBatch + static_cast<std::uint32_t>(style), lastColour, opacity256, layer.counts[style],
                            isStreaming);
    if (isRecording_) {
      styles_[layer.firstStyle + style] = key;
      styleColours_[layer.firstStyle + style] = lastColour;
    }
  }
}

void FrameRenderer::orderShare(int j, int worker) {
  const LayerStyles& layer = layers_[static_cast<std::size_t>(j)];
  SharePart& part = shares_[static_cast<std::size_t>(worker)]->parts[static_cast<std::size_t>(j)];
  CapsuleRasteriser::StrokeRef* order = order_ + layer.firstStroke;
  const auto firstBatch = rasterBase_ + static_cast<std::uint32_t>(layer.firstStyle);
  const auto firstRecord = recordBase_ + static_cast<std::uint32_t>(layer.firstParticle);
  const std::uint32_t* styles = particleStyles_.data() + layer.firstParticle;
  for (std::size_t i = part.from; i < part.to; ++i) {
    const std::uint32_t style = styles[i];
    if (style == NO_STYLE) continue;
    const std::uint32_t place = part.next[style]++;
    order[place] = {firstRecord + static_cast<std::uint32_t>(i),
                    firstBatch + (worker == 0 ? style : part.layerStyles[style])};
  }
}

void FrameRenderer::recordStrokes(const LayerJob* jobs, int jobCount) {
  for (int j = 0; j < jobCount; ++j) {
    const LayerStyles& layer = layers_[static_cast<std::size_t>(j)];
    for (std::size_t k = layer.firstStroke; k < layer.firstStroke + layer.strokeCount; ++k) {
      const float* segment = shapes_[order_[k].record - recordBase_].segment;
      const std::size_t style = order_[k].batch - rasterBase_;
      const std::uint64_t key = styles_[style];
      recorded_.push_back({segment[0], segment[1], segment[2], segment[3], keyWidth(key), styleColours_[style],
                           static_cast<float>(keyOpacity256(key) / 256.0), jobs[j].layer});
    }
  }
}

// ---- the frame ----------------------------------------------------------------------

bool FrameRenderer::dropBackgroundGradient() {
  const bool had = !gradientAdd_.empty();
  gradientAdd_ = {};
  gradientKeep_ = {};
  return had;
}

void FrameRenderer::draw(const Simulator& sim) {
  if (frame_.isEmpty()) return;
  keepGradient();
  lighting_.refresh(sim);
  recorded_.clear();
  drawLayers(sim);
}

void FrameRenderer::drawLayerJobs(const LayerJob* jobs, int jobCount) {
  const int workers = std::max(1, rasteriser_.workers());
  shareBalance_.setParts(workers);
  sizeFor(jobs, jobCount, workers);
  std::size_t particles = 0;
  for (int j = 0; j < jobCount; ++j) {
    particles += jobs[j].count;
    layers_[static_cast<std::size_t>(j)].placed.store(0, std::memory_order_relaxed);
    layers_[static_cast<std::size_t>(j)].isHandedOut.store(false, std::memory_order_relaxed);
    // Before any thread starts: the merging may look at a share before its
    // worker gets to it.
    for (int w = 0; w < workers; ++w) {
      shares_[static_cast<std::size_t>(w)]->parts[static_cast<std::size_t>(j)].published.store(0, std::memory_order_relaxed);
    }
  }
  rasteriser_.beginPainting(workers);
  // Room for a record, a stroke and a batch per particle, made before any
  // thread writes to it. A particle's record is at its index among the
  // frame's particles.
  recordBase_ = rasteriser_.recordCount();
  records_ = rasteriser_.recordRoom(particles);
  order_ = rasteriser_.orderRoom(particles);
  rasterBase_ = rasteriser_.batchRoom(particles);

  struct Run {
    FrameRenderer* self;
    const LayerJob* jobs;
    int jobCount;
    int workers;
    std::size_t particles;
    std::chrono::steady_clock::time_point started;
    std::atomic<int> ordered{0};  // workers done with their batches and strokes
    std::atomic<int> binned{0};   // workers done listing strokes in tiles

    static void awaitCount(const std::atomic<int>& count, int until) {
      while (count.load(std::memory_order_acquire) < until) std::this_thread::yield();
    }
    std::int64_t sinceStart() const {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    }
  } run{this, jobs, jobCount, workers, particles, std::chrono::steady_clock::now()};

  rasteriser_.runOnWorkers(
      [](void* context, int worker) {
        Run& r = *static_cast<Run*>(context);
        FrameRenderer& self = *r.self;
        auto layerAt = [&self](int j) -> LayerStyles& { return self.layers_[static_cast<std::size_t>(j)]; };
        // Styling, placing and recording the strokes, no thread waiting for
        // another.
        for (int j = 0; j < r.jobCount; ++j) {
          self.placeShare(r.jobs[j], j, worker);
          layerAt(j).placed.fetch_or(1u << worker, std::memory_order_acq_rel);
        }
        self.shareBalance_.setTime(worker, r.sinceStart());
        if (worker == 0) {
          // Merging, share after share, layer after layer (the first
          // share's table is this thread's own), and handing out each
          // stroke's place.
          std::int64_t merging = 0;
          for (int j = 0; j < r.jobCount; ++j) {
            merging += self.mergeLayer(j, r.workers);
            self.handOutPlaces(j, r.workers);
            layerAt(j).isHandedOut.store(true, std::memory_order_release);
          }
          // What this thread adds to the critical path besides placing.
          self.shareBalance_.addTime(0, merging);
          const LayerStyles& end = layerAt(r.jobCount - 1);
          self.rasteriser_.addRecords(r.particles);
          self.rasteriser_.addToOrder(end.firstStroke + end.strokeCount);
          self.rasteriser_.addBatches(end.firstStyle + end.styleCount);
        }
        // Each thread a part of every layer's batches and its share's
        // strokes in painting order.
        for (int j = 0; j < r.jobCount; ++j) {
          while (!layerAt(j).isHandedOut.load(std::memory_order_acquire)) std::this_thread::yield();
          self.setBatches(j, worker, r.workers);
          self.orderShare(j, worker);
        }
#if defined(__SSE2__)
        // The streamed records and batches are seen by every thread past
        // the count below.
        _mm_sfence();
#endif
        r.ordered.fetch_add(1, std::memory_order_acq_rel);
        Run::awaitCount(r.ordered, r.workers);
        // Painting: the sky goes under the strokes tile by tile, as each
        // tile is painted.
        self.rasteriser_.binPart(worker);
        r.binned.fetch_add(1, std::memory_order_acq_rel);
        Run::awaitCount(r.binned, r.workers);
        self.rasteriser_.paintPart(
            worker,
            [](void* renderer, int x0, int y0, int x1, int y1) {
              static_cast<FrameRenderer*>(renderer)->paintBackground(x0, y0, x1, y1);
            },
            &self);
      },
      &run);
  const LayerStyles& end = layers_[static_cast<std::size_t>(jobCount - 1)];  // there is always a layer
  lastStrokeCount_ = end.firstStroke + end.strokeCount;
  lastBatchCount_ = end.firstStyle + end.styleCount;
  if (isRecording_) recordStrokes(jobs, jobCount);
  rasteriser_.endPainting();
  shareBalance_.rebalance();
}

void FrameRenderer::drawLayers(const Simulator& sim) {
  const ParticlePools& pools = sim.particlePools();
  const Lighting& light = lighting_;
  // Each layer's rule styles one particle (pure work, done on the painting
  // threads); the strokes are placed in their batches in particle order.

  // 1. Peacock.
  const auto& peacock = pools.peacock;
  auto peacockRule = [&light, x = peacock.column(PeacockField::X), y = peacock.column(PeacockField::Y),
                      px = peacock.column(PeacockField::PX), py = peacock.column(PeacockField::PY),
                      a = peacock.column(PeacockField::A),
                      thick = peacock.column(PeacockField::THICK)](std::size_t i, Styled& out) {
    return a[i] > 0.0f && styleOf(quantise5(light.peacockColour(x[i], y[i])), opacitySteps(a[i], 0.7),
                                  widthSteps(thick[i]), px[i], py[i], x[i], y[i], out);
  };

  // 2. Curtain drops: round dots.
  const auto& curtain = pools.curtain;
  auto curtainRule = [&light, x = curtain.column(CurtainField::X), y = curtain.column(CurtainField::Y)](
                         std::size_t i, Styled& out) {
    return styleOf(light.curtainDropColour(x[i], y[i]), CURTAIN_OPACITY, CURTAIN_WIDTH, x[i], y[i], x[i],
                   y[i] + 1.0, out);
  };

  // 3. Doves: depth shifts a particle 8 px right per 50 px.
  const auto& doves = pools.doves;
  auto dovesRule = [&light, x = doves.column(DovesField::X), y = doves.column(DovesField::Y),
                    z = doves.column(DovesField::Z), px = doves.column(DovesField::PX),
                    py = doves.column(DovesField::PY), pz = doves.column(DovesField::PZ),
                    a = doves.column(DovesField::A), thick = doves.column(DovesField::THICK),
                    unit = doves.column(DovesField::UNIT_INDEX)](std::size_t i, Styled& out) {
    return a[i] > 0.0f && styleOf(light.doveParticleColour(unit[i] >= 0.5f ? 1 : 0, x[i], y[i]),
                                  opacitySteps(a[i], 0.8), widthSteps(thick[i]), px[i] + 8.0 * pz[i] / 50.0, py[i],
                                  x[i] + 8.0 * z[i] / 50.0, y[i], out);
  };

  // 4. Bazookas.
  const auto& bazooka = pools.bazooka;
  auto bazookaRule = [&light, x = bazooka.column(BazookaField::X), y = bazooka.column(BazookaField::Y),
                      px = bazooka.column(BazookaField::PX), py = bazooka.column(BazookaField::PY),
                      a = bazooka.column(BazookaField::A),
                      thick = bazooka.column(BazookaField::THICK)](std::size_t i, Styled& out) {
    return a[i] > 0.0f && styleOf(light.bazookaColour(x[i]), opacitySteps(a[i], 0.95), widthSteps(thick[i]), px[i],
                                  py[i], x[i], y[i], out);
  };

  // 5. Helix.
  const auto& helix = pools.helix;
  auto helixRule = [&light, x = helix.column(HelixField::X), y = helix.column(HelixField::Y),
                    px = helix.column(HelixField::PX), py = helix.column(HelixField::PY),
                    a = helix.column(HelixField::A),
                    thick = helix.column(HelixField::THICK)](std::size_t i, Styled& out) {
    return a[i] > 0.0f && styleOf(quantise5(light.helixColour(x[i])), opacitySteps(a[i], 0.9), widthSteps(thick[i]),
                                  px[i], py[i], x[i], y[i], out);
  };

  // 6. Spout: one width for the whole jet.
  const auto& spout = pools.spout;
  auto spoutRule = [&light, x = spout.column(SpoutField::X), y = spout.column(SpoutField::Y),
                    px = spout.column(SpoutField::PX), py = spout.column(SpoutField::PY),
                    a = spout.column(SpoutField::A)](std::size_t i, Styled& out) {
    return a[i] > 0.0f && styleOf(quantise5(light.spoutColour(x[i], y[i])), opacitySteps(a[i], 0.9), SPOUT_WIDTH,
                                  px[i], py[i], x[i], y[i], out);
  };

  // 7. Module drops (ModuleDropRule.cpp): tinted, with a tail that grows
  // with speed.
  const auto& module = pools.module;
  const ModuleDrops drops{module.column(ModuleField::X),
                          module.column(ModuleField::Y),
                          module.column(ModuleField::VX),
                          module.column(ModuleField::VY),
                          module.column(ModuleField::BASE_Y),
                          sim.geometry().effectiveStroke,
                          sim.moduleParticleSize(),
                          sim.load().particleSizeFactor()};
  const std::pair<const FrameRenderer*, const ModuleDrops*> moduleRule{this, &drops};
  const LayerJob moduleJob{Layer::ModuleDrops, module.length(), &moduleRule,
                           [](const void* rule, std::size_t from, std::size_t to, std::uint64_t* keys, Shape* shapes) {
                             const auto& [self, d] = *static_cast<const decltype(moduleRule)*>(rule);
                             self->styleModuleDrops(*d, from, to, keys, shapes);
                           }};

  const LayerJob jobs[] = {layerJob(Layer::Peacock, peacock.length(), peacockRule),
                           layerJob(Layer::Curtain, curtain.length(), curtainRule),
                           layerJob(Layer::Doves, doves.length(), dovesRule),
                           layerJob(Layer::Bazookas, bazooka.length(), bazookaRule),
                           layerJob(Layer::Helix, helix.length(), helixRule),
                           layerJob(Layer::Spout, spout.length(), spoutRule),
                           moduleJob};
  static_assert(sizeof(jobs) / sizeof(jobs[0]) <= MAX_LAYER_JOBS);
  drawLayerJobs(jobs, static_cast<int>(std::size(jobs)));
}

}  // namespace tival
