#include "simulator/FrameRenderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <thread>
#include <tuple>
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
// Particles styled as one piece of work: small enough that the thread
// placing strokes seldom waits for one, large enough that handing them out
// costs little.
constexpr std::size_t STYLE_CHUNK = 256;
// Strokes whose rasteriser records one thread works out at a time.
constexpr std::size_t PREPARE_RUN = 1024;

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

void FrameRenderer::setWaterBrightness(double multiplier) { colours_.setBrightness(multiplier); }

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

void FrameRenderer::paintBackground() {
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

// ---- batches ----------------------------------------------------------------------

void FrameRenderer::beginLayer(Layer layer, std::size_t particleCount) {
  layer_ = layer;
  batches_.clear();
  layerFirstStyle_ = styleCount_;
  placed_.clear();
  placedBatch_.clear();
  std::size_t size = MIN_TABLE_SIZE;
  while (size < particleCount * 2) size *= 2;
  resizeTable(size);
}

void FrameRenderer::resizeTable(std::size_t size) {
  if (tags_.size() < size) {  // warm-up only
    tags_.resize(size);
    slotBatches_.resize(size);
  }
  tableSize_ = size;
  std::fill(tags_.begin(), tags_.begin() + static_cast<std::ptrdiff_t>(size), std::uint8_t{0});
  const std::size_t mask = size - 1;
  for (std::uint32_t b = 0; b < batches_.size(); ++b) {
    const std::uint32_t hash = hashKey(batches_[b].key);
    std::size_t s = hash & mask;
    while (tags_[s] != 0) s = (s + 1) & mask;
    tags_[s] = tagOf(hash);
    slotBatches_[s] = b;
  }
}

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

void FrameRenderer::place(std::uint32_t particle) {
  const std::uint64_t key = styleKeys_[particle];
  // Neighbouring particles often share a style: try the last one first.
  const bool isLast = !batches_.empty() && batches_[lastBatch_].key == key;
  const std::uint32_t batchIndex = isLast ? lastBatch_ : findOrAddBatch(key);
  lastBatch_ = batchIndex;
  ++batches_[batchIndex].count;
  placed_.push_back(particle);
  placedBatch_.push_back(batchIndex);
}

std::uint32_t FrameRenderer::findOrAddBatch(std::uint64_t key) {
  const std::size_t mask = tableSize_ - 1;
  const std::uint32_t hash = hashKey(key);
  const std::uint8_t tag = tagOf(hash);
  std::size_t slot = hash & mask;
  for (;;) {
    const std::uint8_t entry = tags_[slot];
    if (entry == 0) break;
    if (entry == tag && batches_[slotBatches_[slot]].key == key) return slotBatches_[slot];
    slot = (slot + 1) & mask;
  }
  const auto batchIndex = static_cast<std::uint32_t>(batches_.size());
  batches_.push_back({key, 0, 0});
  // Listed for colouring: batches reach the rasteriser in first-seen order.
  styles_[styleCount_++] = key;
  tags_[slot] = tag;
  slotBatches_[slot] = batchIndex;
  // More styles than the layer was sized for: grow and re-insert.
  if (batches_.size() * 2 > tableSize_) resizeTable(tableSize_ * 2);
  return batchIndex;
}

void FrameRenderer::colourStyles(std::size_t upTo) {
  Colouring& c = colouring_;
  for (std::size_t i = c.done; i < upTo; ++i) {
    const std::uint32_t rgb = keyRgb(styles_[i]);
    const int opacity256 = keyOpacity256(styles_[i]);
    // Asking the cache again for the style it just answered would change
    // nothing.
    if (rgb != c.lastRgb || opacity256 != c.lastOpacity256) {
      c.lastColour = colours_.strokeColour(rgb, opacity256);
      c.lastRgb = rgb;
      c.lastOpacity256 = opacity256;
    }
    styleColours_[i] = c.lastColour;
    [[maybe_unused]] const std::uint32_t batch = rasteriser_.addBatch(c.lastColour, opacity256 / 256.0, 0);
    assert(batch == rasterBase_ + i);
  }
  if (upTo > c.done) c.done = upTo;
}

std::pair<std::size_t, std::size_t> FrameRenderer::groupLayer(std::size_t orderEnd, std::size_t runCount) {
  const std::size_t strokeCount = placed_.size();
  if (strokeCount == 0) return {orderEnd, runCount};
  const auto firstBatch = rasterBase_ + static_cast<std::uint32_t>(layerFirstStyle_);
  std::uint32_t offset = 0;
  for (std::uint32_t b = 0; b < batches_.size(); ++b) {
    styleCounts_[layerFirstStyle_ + b] = batches_[b].count;
    batches_[b].offset = offset;
    offset += batches_[b].count;
  }
  // The strokes grouped by batch, in placing order within a batch.
  Ordered* order = order_.data() + orderEnd;
  for (std::size_t s = 0; s < strokeCount; ++s) {
    const std::uint32_t b = placedBatch_[s];
    order[batches_[b].offset++] = {placed_[s], firstBatch + b};
  }
  CapsuleRasteriser::StrokeRecord* out = rasteriser_.appendStrokes(strokeCount);
  for (std::size_t from = 0; from < strokeCount; from += PREPARE_RUN) {
    prepareRuns_[runCount++] = {order + from, out + from, std::min(PREPARE_RUN, strokeCount - from)};
  }
  layerSpans_[static_cast<std::size_t>(layerSpanCount_++)] = {layer_, orderEnd, orderEnd + strokeCount};
  strokeCount_ += strokeCount;
  batchCount_ += batches_.size();
  return {orderEnd + strokeCount, runCount};
}

void FrameRenderer::recordStrokes() {
  for (int j = 0; j < layerSpanCount_; ++j) {
    const LayerSpan& span = layerSpans_[static_cast<std::size_t>(j)];
    for (std::size_t k = span.from; k < span.to; ++k) {
      const float* segment = shapes_[order_[k].particle].segment;
      const std::size_t style = order_[k].batch - rasterBase_;
      const std::uint64_t key = styles_[style];
      recorded_.push_back({segment[0], segment[1], segment[2], segment[3], keyWidth(key), styleColours_[style],
                           static_cast<float>(keyOpacity256(key) / 256.0), span.layer});
    }
  }
}

void FrameRenderer::prepareRun(const PrepareRun& run) const {
  const float scale = static_cast<float>(frame_.devicePixelRatio());
  for (std::size_t k = 0; k < run.count; ++k) {
    const Shape& shape = shapes_[run.order[k].particle];
    rasteriser_.prepare(run.out[k], shape.segment[0] * scale, shape.segment[1] * scale, shape.segment[2] * scale,
                        shape.segment[3] * scale, shape.width * scale, run.order[k].batch);
  }
}

// ---- the frame ----------------------------------------------------------------------

void FrameRenderer::draw(const Simulator& sim) {
  if (frame_.isEmpty()) return;
  lighting_.refresh(sim);
  recorded_.clear();
  strokeCount_ = 0;
  batchCount_ = 0;
  drawLayers(sim);
  // The sky goes under the strokes tile by tile, as each tile is painted.
  rasteriser_.finish(
      [](void* self, int x0, int y0, int x1, int y1) {
        static_cast<FrameRenderer*>(self)->paintBackground(x0, y0, x1, y1);
      },
      this);
  lastStrokeCount_ = strokeCount_;
  lastBatchCount_ = batchCount_;
}

void FrameRenderer::drawLayerJobs(const LayerJob* jobs, int jobCount) {
  std::array<std::size_t, MAX_LAYER_JOBS + 1> firstChunk{};
  std::array<std::size_t, MAX_LAYER_JOBS> offset{};
  std::size_t total = 0, chunks = 0, runs = 0;
  for (int j = 0; j < jobCount; ++j) {
    offset[j] = total;
    firstChunk[j] = chunks;
    total += jobs[j].count;
    chunks += (jobs[j].count + STYLE_CHUNK - 1) / STYLE_CHUNK;
    runs += (jobs[j].count + PREPARE_RUN - 1) / PREPARE_RUN;
  }
  firstChunk[jobCount] = chunks;
  // Warm-up only: room for every particle's stroke, so that nothing other
  // threads read moves while the frame is drawn.
  if (styleKeys_.size() < total) {
    styleKeys_.resize(total);
    shapes_.resize(total);
  }
  if (order_.size() < total) order_.resize(total);
  if (styles_.size() < total) {  // at most a style per particle
    styles_.resize(total);
    styleColours_.resize(total);
    styleCounts_.resize(total);
  }
  styleCount_ = 0;
  layerSpanCount_ = 0;
  colouring_ = {};
  rasterBase_ = rasteriser_.batchCount();
  if (prepareRuns_.size() < runs) prepareRuns_.resize(runs);
  rasteriser_.reserveStrokes(total);
  if (chunkCapacity_ < chunks) {
    chunkCapacity_ = chunks * 2;
    chunkDone_ = std::make_unique<std::atomic<std::uint32_t>[]>(chunkCapacity_);
    for (std::size_t k = 0; k < chunkCapacity_; ++k) chunkDone_[k].store(0, std::memory_order_relaxed);
  }
  // A chunk is styled this frame when its flag holds this frame's serial,
  // so the flags are cleared only when the serial wraps round (0 is never
  // a serial).
  if (++frameSerial_ == 0) {
    for (std::size_t k = 0; k < chunkCapacity_; ++k) chunkDone_[k].store(0, std::memory_order_relaxed);
    frameSerial_ = 1;
  }

  struct Run {
    FrameRenderer* self;
    const LayerJob* jobs;
    int jobCount;
    const std::size_t* firstChunk;
    const std::size_t* offset;
    std::size_t chunks;
    std::uint32_t serial;
    std::atomic<std::size_t> next{0};       // the next chunk nobody has taken
    std::atomic<std::size_t> listed{0};     // runs of records the main thread has listed
    std::atomic<std::size_t> taken{0};      // runs some thread has taken
    std::atomic<std::size_t> prepared{0};   // runs done
    std::atomic<bool> isListingDone{false};  // every layer's runs are listed
    // Styles the placing thread has listed, and how many are coloured; one
    // thread at a time colours, the one that holds isColouring.
    std::atomic<std::size_t> stylesListed{0};
    std::atomic<std::size_t> stylesColoured{0};
    std::atomic<bool> isColouring{false};

    // Chunk k of layer j: its particles from .. to − 1 of the layer.
    std::pair<std::size_t, std::size_t> range(int j, std::size_t k) const {
      const std::size_t from = (k - firstChunk[j]) * STYLE_CHUNK;
      return {from, std::min(from + STYLE_CHUNK, jobs[j].count)};
    }
    void style(std::size_t k) const {
      int j = 0;
      while (k >= firstChunk[j + 1]) ++j;
      const LayerJob& job = jobs[j];
      const auto [from, to] = range(j, k);
      job.styleRange(job.rule, from, to, self->styleKeys_.data() + offset[j], self->shapes_.data() + offset[j]);
      self->chunkDone_[k].store(serial, std::memory_order_release);
    }
    // Styles a chunk nobody has taken; false when none is left.
    bool styleNext() {
      const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= chunks) return false;
      style(k);
      return true;
    }
    // Colours the styles listed so far, unless another thread is at it;
    // false when there was nothing to do.
    bool colourNext() {
      if (stylesColoured.load(std::memory_order_relaxed) >= stylesListed.load(std::memory_order_relaxed)) {
        return false;
      }
      if (isColouring.exchange(true, std::memory_order_acquire)) return false;
      const std::size_t upTo = stylesListed.load(std::memory_order_acquire);
      self->colourStyles(upTo);
      stylesColoured.store(upTo, std::memory_order_release);
      isColouring.store(false, std::memory_order_release);
      return true;
    }
    // Works out a listed run of records nobody has taken; false when none
    // is waiting.
    bool prepareNext() {
      std::size_t k = taken.load(std::memory_order_relaxed);
      while (k < listed.load(std::memory_order_acquire)) {
        if (taken.compare_exchange_weak(k, k + 1, std::memory_order_relaxed)) {
          self->prepareRun(self->prepareRuns_[k]);
          prepared.fetch_add(1, std::memory_order_release);
          return true;
        }
      }
      return false;
    }
  } run{this, jobs, jobCount, firstChunk.data(), offset.data(), chunks, frameSerial_};

  rasteriser_.runOnWorkers(
      [](void* context, int worker) {
        Run& r = *static_cast<Run*>(context);
        if (worker != 0) {
          // Styling first, then colours and records as this thread lists
          // their styles and strokes.
          for (;;) {
            if (r.styleNext() || r.colourNext() || r.prepareNext()) continue;
            if (r.isListingDone.load(std::memory_order_acquire) &&
                r.taken.load(std::memory_order_relaxed) >= r.listed.load(std::memory_order_relaxed) &&
                r.stylesColoured.load(std::memory_order_relaxed) >= r.stylesListed.load(std::memory_order_relaxed)) {
              return;
            }
            std::this_thread::yield();
          }
        }
        FrameRenderer& self = *r.self;
        // Alone, this thread colours each chunk's new styles itself.
        const bool isAlone = self.workers() <= 1;
        std::size_t orderEnd = 0, runCount = 0;
        for (int j = 0; j < r.jobCount; ++j) {
          const LayerJob& job = r.jobs[j];
          self.beginLayer(job.layer, job.count);
          const auto first = static_cast<std::uint32_t>(r.offset[j]);
          for (std::size_t k = r.firstChunk[j]; k < r.firstChunk[j + 1]; ++k) {
            while (self.chunkDone_[k].load(std::memory_order_acquire) != r.serial) {
              if (!r.styleNext()) std::this_thread::yield();  // the last chunks are with the others
            }
            const auto [from, to] = r.range(j, k);
            const std::uint64_t* keys = self.styleKeys_.data() + first;
            for (std::size_t i = from; i < to; ++i) {
              if (keys[i] != 0) self.place(first + static_cast<std::uint32_t>(i));
            }
            if (isAlone) {
              self.colourStyles(self.styleCount_);
            } else if (self.styleCount_ != r.stylesListed.load(std::memory_order_relaxed)) {
              r.stylesListed.store(self.styleCount_, std::memory_order_release);
            }
          }
          std::tie(orderEnd, runCount) = self.groupLayer(orderEnd, runCount);
          r.listed.store(runCount, std::memory_order_release);
        }
        r.isListingDone.store(true, std::memory_order_release);
        while (r.prepareNext() || r.colourNext()) {
        }
        while (!isAlone && r.stylesColoured.load(std::memory_order_acquire) < self.styleCount_) {
          if (!r.colourNext()) std::this_thread::yield();
        }
        while (r.prepared.load(std::memory_order_acquire) < runCount) std::this_thread::yield();
      },
      &run);
  // Every batch is with the rasteriser now: their stroke counts.
  for (std::size_t i = 0; i < styleCount_; ++i) {
    rasteriser_.setStrokeCount(rasterBase_ + static_cast<std::uint32_t>(i), styleCounts_[i]);
  }
  if (isRecording_) recordStrokes();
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
