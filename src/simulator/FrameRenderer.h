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
#include "simulator/StrokeColour.h"
#include "util/ShareBalance.h"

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
  // Multipliers 0–2 (strokeColour() says what water brightness does to a
  // stroke); background brightness rebuilds the gradient.
  void setWaterBrightness(double multiplier) { waterBrightness_ = multiplier; }
  void setBackgroundBrightness(double multiplier);
  double waterBrightness() const { return waterBrightness_; }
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
  // The last frame copied to `to` (rows `stride` pixels apart) on the
  // painting threads, each copying what it painted.
  void copyFrameTo(std::uint32_t* to, std::size_t stride) { rasteriser_.copyTo(to, stride); }
  const Lighting& lighting() const { return lighting_; }
  // Under memory pressure: the background gradient is built again at the
  // next frame. True when there was one to drop.
  bool dropBackgroundGradient();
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
  void rebuildGradient();
  // The gradient for the frame's height, built again if it was dropped or
  // the height changed.
  void keepGradient();
  // The gradient over pixels x0..x1 of rows y0..y1 (inclusive).
  void paintBackground(int x0, int y0, int x1, int y1);
  // waterTint() by table: each channel of the tint depends on that channel only.
  Rgb tinted(Rgb colour) const {
    auto at = [](const std::array<std::uint8_t, 256>& table, int v) { return table[std::clamp(v, 0, 255)]; };
    return {at(tintR_, colour.r), at(tintG_, colour.g), at(tintB_, colour.b)};
  }
  // A stroke's style key (colour, opacity in 1/256 steps, width in half
  // steps), width (the key's, so every stroke of a batch has its batch's
  // width) and segment, worked out apart from the layer so that many can be
  // worked out at once and then put in their batches in particle order.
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
  // One module drop; the AVX2 form four at a time, returning where it
  // stopped (the last drops that do not fill a step are left).
  bool styleModuleDrop(const ModuleDrops& drops, std::size_t i, Styled& out) const;
  std::size_t styleModuleDropsAvx2(const ModuleDrops& drops, std::size_t from, std::size_t to, std::uint64_t* keys,
                                   Shape* shapes) const;
  void drawLayers(const Simulator& sim);

  // ---- the layers, drawn on every painting thread ---------------------------
  //
  // Every painting thread (the caller's is worker 0) takes a share of each
  // layer's particles (shareBalance_), in particle order, styles them and puts each
  // stroke in the style it belongs to among its share's styles, listed in
  // the order it first saw them, with a table of its own, and works out its
  // strokes' rasteriser records: no thread waits for another while styling
  // and placing. Worker 0 merges the shares' styles in worker order into the
  // layer's styles, as they are published, which is the order a single
  // thread would have seen them in: a later share's style that an earlier
  // share has is that share's, the rest follow in the later share's order.
  // It then hands out each style's places among the layer's strokes
  // (grouped by batch, in particle order within a batch). The layer's
  // styles become the rasteriser's batches, layer after layer, each thread
  // setting a part of them and putting its share's strokes in their places
  // of the painting order. Then each thread lists a part of the strokes in
  // the tiles and paints its run of tiles (CapsuleRasteriser).
  static constexpr int MAX_LAYER_JOBS = 8;
  static constexpr std::uint32_t NO_STYLE = ~0u;
  void drawLayerJobs(const LayerJob* jobs, int count);  // count ≤ MAX_LAYER_JOBS

  // One worker's share of one layer.
  struct SharePart {
    std::size_t from = 0, to = 0;  // the layer's particles from .. to − 1
    // Open addressing from style key to the share's style, at most half
    // full, in two arrays: a one-byte tag per slot (0: free, else from the
    // key's hash) and the slot's style. Nearly every style of a busy layer
    // is new, and finding that out reads only tags, which stay in the
    // cache. Only a slot whose tag matches is checked against its style's
    // key. Sized for twice the share's particles each frame (a style per
    // particle at most); room is kept for the whole layer, as the shares
    // move from frame to frame.
    std::vector<std::uint8_t> tags;
    std::vector<std::uint32_t> slotStyles;
    std::size_t tableSize = 0;
    // The share's styles in first-seen order: key, strokes, and the style
    // it is among the layer's (for shares after the first; the first
    // share's styles are the layer's first ones, in the same order).
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> layerStyles;
    // Per style: where its next stroke goes among the layer's strokes.
    std::vector<std::uint32_t> next;
    std::size_t styleCount = 0;
    // The styles whose keys others may read (merging while this share is
    // still placed).
    std::atomic<std::size_t> published{0};
  };
  // A worker's parts, on cache lines of its own.
  struct alignas(64) Share {
    std::array<SharePart, MAX_LAYER_JOBS> parts;
  };
  // One layer's styles, merged from its shares.
  struct alignas(64) LayerStyles {
    std::vector<std::uint64_t> keys;    // in first-seen order
    std::vector<std::uint32_t> counts;  // strokes per style
    std::vector<std::uint32_t> fill;    // per style: its next free place while places are handed out
    std::size_t styleCount = 0;
    std::size_t strokeCount = 0;
    std::size_t firstStyle = 0;   // among the frame's styles (= its batches from rasterBase_)
    std::size_t firstStroke = 0;  // among the frame's strokes
    std::size_t firstParticle = 0;  // among the frame's particles (in styleKeys_, shapes_, particleStyles_)
    // The shares placed (a bit per worker), and whether the strokes'
    // places are handed out.
    std::atomic<std::uint32_t> placed{0};
    std::atomic<bool> isHandedOut{false};
  };

  // Sizes the tables and lists for this frame's layers (warm-up only: they
  // only grow).
  void sizeFor(const LayerJob* jobs, int count, int workers);
  // Styles, places and records worker `worker`'s share of layer `j`.
  void placeShare(const LayerJob& job, int j, int worker);
  struct Probe {
    std::size_t slot;
    std::uint8_t tag;
  };
  static Probe probe(const SharePart& part, std::uint64_t key);
  static std::uint32_t findOrAddStyle(SharePart& part, std::uint64_t key);
  static std::uint32_t findStyle(const SharePart& part, std::uint64_t key);
  // Styles from .. to − 1 of worker `worker`'s share of layer j merged into
  // the layer's (the first share's are the layer's first ones).
  void mergeStyles(int j, int worker, std::size_t from, std::size_t to);
  // Every share of layer j merged, each as it is published (worker 0);
  // returns the time spent merging (ns), waits left out.
  std::int64_t mergeLayer(int j, int workers);
  // Once every share of layer j is merged: the layer's batches and strokes
  // among the frame's, each style's stroke count, and where each share's
  // strokes of each style go.
  void handOutPlaces(int j, int workers);
  // Part `worker` of `workers` of layer j's batches to the rasteriser.
  void setBatches(int j, int worker, int workers);
  // Worker `worker`'s strokes of layer j into their places in the painting order.
  void orderShare(int j, int worker);
  // The recorded strokes of the frame's layers.
  void recordStrokes(const LayerJob* jobs, int count);

  FrameBuffer frame_;
  CapsuleRasteriser rasteriser_{frame_};
  // Per particle of every layer, layer after layer: its style key, shape,
  // and its style among its share's (NO_STYLE when it paints nothing).
  std::vector<std::uint64_t> styleKeys_;
  std::vector<Shape> shapes_;
  std::vector<std::uint32_t> particleStyles_;
  std::vector<std::unique_ptr<Share>> shares_;  // per worker
  // Each worker's share of every layer. The layers wait for the last share
  // to be placed and merged, so the shares move towards every worker
  // placing its shares (worker 0: and merging the others) in the same time.
  ShareBalance shareBalance_;
  std::array<LayerStyles, MAX_LAYER_JOBS> layers_;
  // The frame's first batch and record in the rasteriser, its records (one
  // per particle, at the particle's index) and its painting order.
  std::uint32_t rasterBase_ = 0;
  std::uint32_t recordBase_ = 0;
  CapsuleRasteriser::StrokeRecord* records_ = nullptr;
  CapsuleRasteriser::StrokeRef* order_ = nullptr;
  Lighting lighting_;
  double waterBrightness_ = 1.0;
  double backgroundBrightness_ = 1.0;
  std::array<std::uint8_t, 256> tintR_{}, tintG_{}, tintB_{};
  // Per device row: grey·alpha·256 and (1 − alpha)·256, rounded.
  std::vector<std::uint32_t> gradientAdd_;
  std::vector<std::uint32_t> gradientKeep_;

  // Kept only while recording: per style its key and colour after
  // brightness, every layer's in turn.
  bool isRecording_ = false;
  std::vector<std::uint64_t> styles_;
  std::vector<std::uint32_t> styleColours_;
  std::vector<Stroke> recorded_;
  std::size_t lastStrokeCount_ = 0;
  std::size_t lastBatchCount_ = 0;
};

}  // namespace tival
