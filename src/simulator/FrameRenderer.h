#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "simulator/CapsuleRasteriser.h"
#include "simulator/Lighting.h"
#include "simulator/StrokeColourCache.h"

namespace tival {

class Simulator;

// Paints one frame of the fountain into its frame buffer: the night-sky
// gradient over the previous frame, then every particle as a short stroke in
// the colour of the light it sits in, layer by layer from the back of the
// fountain to the front. Strokes of one layer are batched by style (colour,
// opacity, width) and each batch is stroked as one shape, in the order its
// style first appeared. Nothing here allocates once the batch tables have
// grown to the frame's working size.
class FrameRenderer {
 public:
  static constexpr int VIEW_WIDTH = 1600;
  static constexpr int VIEW_HEIGHT = 450;
  static constexpr double CURTAIN_OPACITY = 0.8;
  static constexpr double CURTAIN_WIDTH = 3.0;
  static constexpr double SPOUT_WIDTH = 4.0;

  enum class Layer { Peacock, Curtain, Doves, Bazookas, Helix, Spout, ModuleDrops };

  explicit FrameRenderer(double devicePixelRatio = 1.0);
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // Sizes the buffer to 1600 × 450 logical pixels × d, d = max(1, ratio),
  // and starts it black.
  void setDevicePixelRatio(double ratio);
  // Multipliers 0–2. Water brightness empties the stroke-colour cache;
  // background brightness rebuilds the gradient.
  void setWaterBrightness(double multiplier);
  void setBackgroundBrightness(double multiplier);
  double waterBrightness() const { return colours_.brightness(); }
  double backgroundBrightness() const { return backgroundBrightness_; }

  // Threads that paint the frame's tiles, the caller's included (0: the
  // processor's cores, up to four, the default). Any count paints the same
  // picture.
  void setWorkers(int workers) { rasteriser_.setWorkers(workers); }
  int workers() const { return rasteriser_.workers(); }

  // Paints one frame from the simulator's current state.
  void draw(const Simulator& sim);
  // Only the gradient, over whatever the buffer holds.
  void paintBackground();

  const FrameBuffer& frame() const { return frame_; }
  FrameBuffer& frame() { return frame_; }
  const Lighting& lighting() const { return lighting_; }
  const StrokeColourCache& colourCache() const { return colours_; }
  // Under memory pressure: the stroke colours are worked out again as needed.
  void dropColourCache() { colours_.clear(); }
  // Strokes and batches of the last frame, for the benchmark's comparison
  // drawing and for tests.
  struct Stroke {
    float x0, y0, x1, y1;  // logical pixels
    float width;
    std::uint32_t colour;  // 0xRRGGBB after brightness
    float opacity;
    Layer layer;
  };
  void setStrokeRecording(bool isOn) { isRecording_ = isOn; }
  const std::vector<Stroke>& recordedStrokes() const { return recorded_; }
  std::size_t lastStrokeCount() const { return lastStrokeCount_; }
  std::size_t lastBatchCount() const { return lastBatchCount_; }

  // ---- the drawing rules -------------------------------------------------
  struct GradientSample {
    int grey;
    double alpha;
  };
  // The sky at height fraction t (0 top, 1 bottom) for a brightness.
  static GradientSample backgroundAt(double t, double backgroundBrightness);

  // Opacity, width and tail of a module drop.
  struct DropStyle {
    double opacity;  // may exceed 1, drawn opaque
    double width;    // rounded to steps of 0.5
    double streakLength;
  };
  static DropStyle moduleDropStyle(double vx, double vy, double heightAboveNozzle, bool isBackRowOn,
                                   double effectiveStroke, double particleSize, double sizeFactor);
  // A slight shift of lit water toward blue.
  static Rgb waterTint(Rgb colour);
  // Each channel to the nearest multiple of 5 (fewer batches).
  static Rgb quantise5(Rgb colour);
  // nearest(a·k·20)/20: opacity in steps of 0.05.
  static double opacitySteps(double a, double k);
  // nearest(thick·2)/2: width in steps of 0.5.
  static double widthSteps(double thick);

  // A stroke's width (its style key's) and its segment, in logical pixels.
  struct Shape {
    float width = 0;
    float segment[4] = {};
  };
  // The module drops and what their rule reads besides the lights.
  struct ModuleDrops {
    const float* x;
    const float* y;
    const float* vx;
    const float* vy;
    const float* baseY;  // the nozzle height each drop left from
    double effectiveStroke;
    double particleSize;
    double sizeFactor;
  };
  // Style keys (0: draws nothing) and shapes of drops [from, to) in the
  // current lights (a shape is written only where the key is not 0). Where
  // the processor has AVX2 and `isVectorAllowed`, four drops at a time,
  // with the same operations in the same order, so the results are the
  // same bit for bit as one at a time.
  void styleModuleDrops(const ModuleDrops& drops, std::size_t from, std::size_t to, std::uint64_t* keys,
                        Shape* shapes, bool isVectorAllowed = true) const;
  // The lights the rules read, for tests that set them directly.
  Lighting& lighting() { return lighting_; }

 private:
  // A batch of the layer being built: its style key, its strokes and,
  // while its strokes are listed, where the next one goes.
  struct Batch {
    std::uint64_t key;
    std::uint32_t count;
    std::uint32_t offset;
  };

  void rebuildGradient();
  // The gradient over pixels x0..x1 of rows y0..y1 (inclusive).
  void paintBackground(int x0, int y0, int x1, int y1);
  // waterTint() by table: each channel of the tint depends on that channel only.
  Rgb tinted(Rgb colour) const {
    auto at = [](const std::array<std::uint8_t, 256>& table, int v) { return table[std::clamp(v, 0, 255)]; };
    return {at(tintR_, colour.r), at(tintG_, colour.g), at(tintB_, colour.b)};
  }
  // Starts a layer of at most `particleCount` strokes (the table is sized
  // for that many styles; it still grows if more turn up).
  void beginLayer(Layer layer, std::size_t particleCount);
  // A stroke's style key (colour, opacity in 1/256 steps, width in half
  // steps), width (the key's, so every stroke of a batch has its batch's
  // width) and segment, worked out apart from the layer so that many can be
  // worked out at once; `place` then puts it in its batch, in adding order.
  // Keys and shapes are kept apart: placing reads only the keys.
  struct Styled {
    std::uint64_t key = 0;  // 0: the stroke paints nothing
    Shape shape;
  };
  // The parts of a style key, as styleOf() packs them.
  static std::uint32_t keyRgb(std::uint64_t key) { return static_cast<std::uint32_t>(key & 0xffffffu); }
  static int keyOpacity256(std::uint64_t key) { return static_cast<int>((key >> 24) & 0x1ffu); }
  static float keyWidth(std::uint64_t key) { return static_cast<float>(key >> 33) * 0.5f; }
  // False when the stroke paints nothing (no opacity or no width).
  static bool styleOf(Rgb colour, double opacity, double width, double x0, double y0, double x1, double y1,
                      Styled& out);
  // Particle `particle` of the frame (its index in styleKeys_) into its batch.
  void place(std::uint32_t particle);
  // One layer of `count` particles and its style rule: `styleOne(i, out)`,
  // pure, false for a particle that draws nothing.
  struct LayerJob {
    Layer layer;
    std::size_t count;
    const void* rule;
    void (*styleRange)(const void* rule, std::size_t from, std::size_t to, std::uint64_t* keys, Shape* shapes);
  };
  // Particles [from, to) one at a time: the key (0 for one that draws
  // nothing) and, for one that draws, the shape.
  template <typename StyleOne>
  static void styleEach(const StyleOne& styleOne, std::size_t from, std::size_t to, std::uint64_t* keys,
                        Shape* shapes) {
    for (std::size_t i = from; i < to; ++i) {
      Styled styled;
      if (styleOne(i, styled)) {
        keys[i] = styled.key;
        shapes[i] = styled.shape;
      } else {
        keys[i] = 0;
      }
    }
  }
  template <typename StyleOne>
  static LayerJob layerJob(Layer layer, std::size_t count, const StyleOne& styleOne) {
    return {layer, count, &styleOne,
            [](const void* rule, std::size_t from, std::size_t to, std::uint64_t* keys, Shape* shapes) {
              styleEach(*static_cast<const StyleOne*>(rule), from, to, keys, shapes);
            }};
  }
  // The layers in order. Their particles are styled in chunks by every
  // painting thread, this one included, while this thread places the
  // styled chunks in particle order (styling the next chunk itself when the
  // one it needs is not ready), listing each new style as it first sees it.
  // The listed styles get their colours and go to the rasteriser in that
  // order on whichever thread is free (one at a time: the colour cache
  // keeps its first-seen order). After a layer's last chunk this thread
  // lists the layer's strokes in batch order; their records for the
  // rasteriser are then worked out in runs by any painting thread.
  static constexpr int MAX_LAYER_JOBS = 8;
  void drawLayerJobs(const LayerJob* jobs, int count);  // count ≤ MAX_LAYER_JOBS
  // The batch of a style key, added (and its style listed) when the layer
  // has none yet.
  std::uint32_t findOrAddBatch(std::uint64_t key);
  // Listed styles from the first not yet coloured up to `upTo`: each one's
  // colour after brightness from the cache, and its batch to the
  // rasteriser. Only one thread at a time.
  void colourStyles(std::size_t upTo);
  // The recorded strokes of the frame's layers, once every style is coloured.
  void recordStrokes();
  // A placed stroke in batch order: its particle (index in styleKeys_) and its
  // batch in the rasteriser.
  struct Ordered {
    std::uint32_t particle;
    std::uint32_t batch;
  };
  // Strokes whose rasteriser records are still to be worked out.
  struct PrepareRun {
    const Ordered* order;
    CapsuleRasteriser::StrokeRecord* out;
    std::size_t count;
  };
  // Keeps the layer's batches' stroke counts for the rasteriser, lists the
  // layer's strokes in batch order from order_[orderEnd] on and adds their
  // runs to prepareRuns_ from runCount on; returns the new ends of both.
  std::pair<std::size_t, std::size_t> groupLayer(std::size_t orderEnd, std::size_t runCount);
  // One module drop; the AVX2 form four at a time, returning where it
  // stopped (the last drops that do not fill a step are left).
  bool styleModuleDrop(const ModuleDrops& drops, std::size_t i, Styled& out) const;
  std::size_t styleModuleDropsAvx2(const ModuleDrops& drops, std::size_t from, std::size_t to, std::uint64_t* keys,
                                   Shape* shapes) const;
  void prepareRun(const PrepareRun& run) const;
  void drawLayers(const Simulator& sim);

  FrameBuffer frame_;
  CapsuleRasteriser rasteriser_{frame_};
  // Per particle of every layer, layer after layer.
  std::vector<std::uint64_t> styleKeys_;
  std::vector<Shape> shapes_;
  std::vector<Ordered> order_;  // per stroke of every layer, layer after layer
  std::vector<PrepareRun> prepareRuns_;
  // Per chunk of particles: the frame serial once the chunk is styled.
  std::unique_ptr<std::atomic<std::uint32_t>[]> chunkDone_;
  std::size_t chunkCapacity_ = 0;
  std::uint32_t frameSerial_ = 0;
  Lighting lighting_;
  // The frame's styles in first-seen order, every layer's in turn (the
  // rasteriser's batches from rasterBase_ on), and per style its colour
  // after brightness and its stroke count.
  std::vector<std::uint64_t> styles_;
  std::vector<std::uint32_t> styleColours_;
  std::vector<std::uint32_t> styleCounts_;
  std::uint32_t rasterBase_ = 0;
  // One layer's strokes in order_, for the recording.
  struct LayerSpan {
    Layer layer;
    std::size_t from, to;
  };
  std::array<LayerSpan, MAX_LAYER_JOBS> layerSpans_{};
  int layerSpanCount_ = 0;
  // The colouring stage: written by whichever thread colours styles, so
  // on cache lines of its own.
  StrokeColourCache colours_;
  struct alignas(64) Colouring {
    std::size_t done = 0;  // styles coloured this frame
    // The last style asked of the cache and its answer: neighbouring
    // styles often differ only in width.
    std::uint32_t lastRgb = 0, lastColour = 0;
    int lastOpacity256 = -1;
  } colouring_;
  double backgroundBrightness_ = 1.0;
  std::array<std::uint8_t, 256> tintR_{}, tintG_{}, tintB_{};
  // Per device row: grey·alpha·256 and (1 − alpha)·256, rounded.
  std::vector<std::uint32_t> gradientAdd_;
  std::vector<std::uint32_t> gradientKeep_;

  // The layer being built: batches in first-seen order and their strokes.
  // Written for every stroke by the thread placing strokes while the other
  // threads style and read the members above, so it starts a cache line
  // of its own.
  alignas(64) Layer layer_ = Layer::Peacock;
  std::vector<Batch> batches_;
  // Open addressing from style key to batch, at most half full, in two
  // arrays: a one-byte tag per slot (0: free, else from the key's hash) and
  // the slot's batch. Nearly every style of a busy layer is new, and finding
  // that out reads only tags: 32 KB for a layer of 16,000 particles, which
  // stays in the cache. Only a slot whose tag matches is checked against
  // its batch's key. Each layer uses (and clears) the first tableSize_
  // slots, sized for its particle count.
  void resizeTable(std::size_t size);
  std::vector<std::uint8_t> tags_;
  std::vector<std::uint32_t> slotBatches_;
  std::size_t tableSize_ = 0;
  std::uint32_t lastBatch_ = 0;  // the batch of the last stroke placed
  std::size_t styleCount_ = 0;   // styles listed this frame
  std::size_t layerFirstStyle_ = 0;  // the style of the layer's first batch
  // The layer's strokes in placing order: particle and batch.
  std::vector<std::uint32_t> placed_;
  std::vector<std::uint32_t> placedBatch_;

  bool isRecording_ = false;
  std::vector<Stroke> recorded_;
  std::size_t strokeCount_ = 0;
  std::size_t batchCount_ = 0;
  std::size_t lastStrokeCount_ = 0;
  std::size_t lastBatchCount_ = 0;
};

}  // namespace tival
