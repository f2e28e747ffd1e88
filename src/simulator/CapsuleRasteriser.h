#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/ShareBalance.h"

namespace tival {

class WorkerCrew;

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
// batches, strokes blend source-over in the order they were given.
//
// Strokes are collected and painted by finish(), tile by tile: a frame's
// strokes land all over the buffer, and painting one small tile at a time
// keeps its pixels and coverage marks in the cache instead of fetching them
// from memory for every stroke. Tiles share no pixels and each one's
// strokes are painted in order by one thread, so the tiles are spread over
// the processor's cores and the picture is the same, bit for bit, with any
// number of them.
class CapsuleRasteriser {
 public:
  static constexpr int TILE_SIZE = 64;

  // Paints with `workers` threads (the caller's included); 0 takes the
  // processor's cores, up to four.
  explicit CapsuleRasteriser(FrameBuffer& target, int workers = 0);
  ~CapsuleRasteriser();
  CapsuleRasteriser(const CapsuleRasteriser&) = delete;
  CapsuleRasteriser& operator=(const CapsuleRasteriser&) = delete;

  void setWorkers(int workers);
  int workers() const { return workers_; }
  // Runs `task` once on each painting thread (the caller's is worker 0) and
  // returns when all are done: other per-frame work shared out the same way.
  void runOnWorkers(void (*task)(void* context, int worker), void* context);

  // Starts a batch: colour 0xRRGGBB at opacity 0–1 (clamped).
  void beginBatch(std::uint32_t rgb, double opacity);
  // One stroke in device pixels; width is the full stroke width. A stroke of
  // zero or negative width, or one with a coordinate that is not a number,
  // paints nothing.
  void stroke(float x0, float y0, float x1, float y1, float width);

  // A stroke's shape ready to paint: device coordinates, half the width
  // and the pixels it can cover (inclusive; none when minX > maxX or
  // minY > maxY).
  struct StrokeRecord {
    float x0, y0, x1, y1, radius;
    int minX, minY, maxX, maxY;
  };
  // A stroke to paint: its record and its batch. The frame's strokes are
  // painted in the order of these, so records can be kept in whatever order
  // suits their maker. A batch's strokes follow one another in that order
  // (as one stroke operation), which is what lets overlapping strokes of a
  // batch paint once.
  struct StrokeRef {
    std::uint32_t record;
    std::uint32_t batch;
  };
  // Strokes and batches added in bulk, for callers that work them out on
  // several threads. recordRoom(n) makes room for n records after the ones
  // so far and returns the first, for prepare() to fill from any thread;
  // addRecords(n) then takes them. orderRoom(n) likewise makes room for n
  // strokes in painting order, addToOrder(n) takes them; batchRoom(n) makes
  // room for n batches and returns the index of the first, for setBatch()
  // (from any thread, each batch once), addBatches(n) takes them. Room
  // made is never moved by adding what it holds.
  StrokeRecord* recordRoom(std::size_t count);
  void addRecords(std::size_t count) { recordCount_ += count; }
  std::uint32_t recordCount() const { return static_cast<std::uint32_t>(recordCount_); }
  StrokeRef* orderRoom(std::size_t count);
  void addToOrder(std::size_t count) { orderCount_ += count; }
  std::uint32_t batchRoom(std::size_t count);
  // Batch `batch`: colour 0xRRGGBB at opacity 0–1 (clamped), and its
  // stroke count (which only spares a lone stroke the overlap marks).
  // `isStreamed` writes it past the processor's caches, for a batch other
  // threads will paint with: writing into lines they read last frame
  // would first take those lines back from their caches one by one. The
  // caller then fences (_mm_sfence) before handing the batches over.
  void setBatch(std::uint32_t batch, std::uint32_t rgb, double opacity, std::uint32_t strokeCount,
                bool isStreamed = false);
  // The same for an opacity of opacity256 / 256 (0–256), without the
  // arithmetic.
  void setBatch256(std::uint32_t batch, std::uint32_t rgb, int opacity256, std::uint32_t strokeCount,
                   bool isStreamed = false);
  void addBatches(std::size_t count) { batchCount_ += count; }
  std::uint32_t batchCount() const { return static_cast<std::uint32_t>(batchCount_); }
  // The record of one stroke, by the rules of stroke(). `isStreamed`, for
  // a record other threads will read, writes it past the caches as
  // setBatch() does, with the same fence before it is handed over.
  void prepare(StrokeRecord& out, float x0, float y0, float x1, float y1, float width,
               bool isStreamed = false) const;
  // Paints every stroke given since the last finish(), in order. When
  // `prelude` is given it is called for every tile of the buffer (inclusive
  // pixel bounds) just before that tile's strokes are painted, so work that
  // must come first, such as painting the sky, runs while the tile is in
  // the cache.
  using TilePrelude = void (*)(void* context, int x0, int y0, int x1, int y1);
  void finish(TilePrelude prelude = nullptr, void* context = nullptr);
  // finish() in parts, for callers that run the parts on their own threads
  // (part k on thread k, at most workers() parts): beginPainting(parts) on
  // one thread; then on every part's thread binPart(k); once every part is
  // binned, paintPart(k, ...); once every part is painted, endPainting() on
  // one thread. A part may wait in paintPart() for the part before it to
  // be painted, so a caller running the parts on one thread runs them in
  // order. The picture does not depend on the number of parts.
  void beginPainting(int parts);
  void binPart(int part);
  void paintPart(int part, TilePrelude prelude, void* context);
  void endPainting();

  // Copies the whole buffer to `to`, whose rows are `stride` pixels apart:
  // each painting thread copies the tiles it painted last, so pixels are
  // read on the core that has them.
  void copyTo(std::uint32_t* to, std::size_t stride);

  // Painting with eight lanes where the processor has them (the default);
  // off, every stroke takes the four-lane rows. Both give the same pixels.
  static void setWideLanesAllowed(bool isAllowed);

  // Coverage 0–1 of a pixel whose centre lies `distance` from the spine of a
  // stroke of half-width `radius`.
  static float coverage(float distance, float radius) {
    // The share of a pixel left inside by a straight edge (or, for strokes
    // under a pixel wide, a band) at this distance from the pixel's centre.
    const float inside = (radius - distance < 0.5f ? radius - distance : 0.5f) +
                         (radius + distance < 0.5f ? radius + distance : 0.5f);
    return inside < 0.0f ? 0.0f : (inside > 1.0f ? 1.0f : inside);
  }

 private:
  struct alignas(16) BatchRecord {
    std::uint32_t colour;
    float opacityStep;  // opacity per step of 8-bit coverage: opacity / 255
    std::uint32_t opacity256;
    std::uint32_t strokeCount;  // strokes kept for painting
  };
  static_assert(sizeof(BatchRecord) == 16, "a batch is streamed as one 16-byte store");
  struct Clip {
    int x0, y0, x1, y1;  // inclusive pixel bounds
  };
  // Tiles from .. to − 1 (in row order) of the buffer copied to `to`.
  void copyTiles(int from, int to, std::uint32_t* out, std::size_t stride) const;
  // Tiles for the buffer's size, with `listSets` sets of stroke lists.
  void prepareTiles(int listSets);
  void writeBatch(std::uint32_t batch, const BatchRecord& record, bool isStreamed);
  // Lists the strokes at places from .. to − 1 of the painting order in the
  // tiles they reach, in order, in list set `listSet`.
  void binStrokes(std::size_t from, std::size_t to, int listSet);
  // Tile `index` (row by row): the prelude, then its strokes in order (its
  // lists of every set in turn), with the worker's own coverage marks; its
  // lists are left empty.
  void paintTile(int index, TilePrelude prelude, void* context, std::uint32_t* stamps);
  // The four-lane rows: one stroke's pixels inside the tile `clip`.
  void paintStroke(const StrokeRecord& s, std::uint32_t batch, const Clip& clip, int tileX, int tileY,
                   std::uint32_t* stamps);
  // Eight lanes: one of a tile's lists of strokes in order (the processor
  // must have AVX2); batchBefore and batchAfter are the batches of the
  // tile's strokes just before and after the list (none: 0xffffffff).
  void paintTileWide(const std::vector<StrokeRef>& list, const Clip& clip, std::uint32_t* stamps,
                     std::uint32_t batchBefore, std::uint32_t batchAfter);
  // Of the run of one batch's strokes list[from] .. list[to − 1], those
  // (bit i for list[from + i]) whose pixels no other stroke of the batch in
  // the tile can reach, so that painting them needs no overlap marks; 0
  // when that is not known (a run that goes on in the tile's other lists,
  // or a long one).
  std::uint32_t strokesApart(const std::vector<StrokeRef>& list, std::size_t from, std::size_t to,
                             std::uint32_t batchBefore, std::uint32_t batchAfter) const;

  FrameBuffer& target_;
  // Batches are set by the painting threads while others prepare records,
  // which reads the target's size: a cache line apart.
  alignas(64) std::vector<BatchRecord> batches_;  // the first batchCount_ are in use; never shrinks
  std::size_t batchCount_ = 0;
  // The frame's stroke records and painting order (the first recordCount_
  // and orderCount_); neither shrinks.
  alignas(64) std::vector<StrokeRecord> records_;
  std::size_t recordCount_ = 0;
  std::vector<StrokeRef> order_;
  std::size_t orderCount_ = 0;
  int tilesX_ = 0;
  int tilesY_ = 0;
  // Stroke indices per tile, in order: listSets_ sets of a list per tile,
  // each set's strokes later than the set before's.
  std::vector<std::vector<StrokeRef>> tileStrokes_;
  int listSets_ = 1;
  // Per worker, per pixel of the tile it paints: the batch that last
  // painted it (index + 1, upper 24 bits) and the coverage it painted with
  // (lower 8). Only strokes that may overlap another of their batch in the
  // tile read and write them: a lone stroke cannot overlap itself, nor can
  // one whose box meets no other stroke of its batch there. A few spare
  // entries at the end of each worker's share let groups of four pixels
  // run up to the tile's last column.
  std::vector<std::uint32_t> stamps_;
  int workers_ = 1;
  std::vector<int> runEnds_;  // per worker: the tile after its run
  // Per run: the painting's serial once its tiles are painted. A stroke's
  // last group of pixels may reach a few columns into the next tile to the
  // right, reading and writing back pixels it leaves as they are; a run
  // that starts partway along a row of tiles therefore paints its first
  // tile last, once the run before it is painted.
  std::unique_ptr<std::atomic<std::uint32_t>[]> runsPainted_;
  std::size_t runsPaintedCount_ = 0;
  std::uint32_t paintingSerial_ = 0;
  // Each part's share of the strokes to list in tiles: strokes differ in
  // the tiles they reach, so the shares move towards taking as long.
  ShareBalance binShares_;
  // Per tile: the time it took to paint (ns) over the last frames. The
  // runs of tiles are cut by these.
  std::vector<std::uint64_t> tileCosts_;
  std::unique_ptr<WorkerCrew> crew_;  // made when a frame first needs it
};

}  // namespace tival
