// A full-load frame of the fountain view, stepped and drawn: every feature at
// level 5 (spout over helix, they share module 4's centre), both sweep banks
// swinging, a both-direction wave on the whole curtain, every light lit in a
// different colour, the back row on, load level 240. Counts heap allocations
// per frame, and draws the same strokes with QPainter for comparison.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FullLoadScene.h"
#include "simulator/FrameRenderer.h"

namespace {

using tival::Json;

struct FullLoad : tival::bench::FullLoadWater {
  tival::FrameRenderer renderer;

  explicit FullLoad(double devicePixelRatio, int workers = 1)
      : FullLoadWater(240, tival::bench::fullLoadLitCommands(), tival::bench::fullLoadLights()), renderer(devicePixelRatio) {
    renderer.setWorkers(workers);
  }

  // One display frame: step and draw. Returns the heap allocations made by
  // the frame itself.
  long long frame() {
    nextFrameTime();
    const long long before = allocationCount.load();
    sim->tick(clock.nowMs());
    renderer.draw(*sim);
    return allocationCount.load() - before;
  }
};

void report(benchmark::State& state, FullLoad& load, long long allocations, long long frames) {
  state.counters["live_particles"] = static_cast<double>(load.sim->particlePools().totalLive());
  state.counters["strokes"] = static_cast<double>(load.renderer.lastStrokeCount());
  state.counters["batches"] = static_cast<double>(load.renderer.lastBatchCount());
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}

// Step and draw together, at device ratio 1 and 2, the tiles painted by one
// thread or two.
void BM_FrameStepAndDraw(benchmark::State& state) {
  FullLoad load(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)));
  for (int f = 0; f < 60 * 8; ++f) load.frame();  // warm up: pools and batch tables at working size
  long long allocations = 0, frames = 0;
  for (auto _ : state) {
    allocations += load.frame();
    ++frames;
  }
  report(state, load, allocations, frames);
}
BENCHMARK(BM_FrameStepAndDraw)->ArgsProduct({{1, 2}, {1, 2}})->ArgNames({"ratio", "workers"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawing alone, of one full-load frame over and over.
void BM_FrameDrawOnly(benchmark::State& state) {
  // Warmed once and kept, so repetitions measure only the drawing.
  static std::map<std::pair<long, long>, std::unique_ptr<FullLoad>> loads;
  auto& slot = loads[{state.range(0), state.range(1)}];
  if (!slot) {
    slot = std::make_unique<FullLoad>(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)));
    for (int f = 0; f < 60 * 8; ++f) slot->frame();
  }
  FullLoad& load = *slot;
  for (auto _ : state) load.renderer.draw(*load.sim);
  report(state, load, 0, 1);
}
BENCHMARK(BM_FrameDrawOnly)->ArgsProduct({{1, 2}, {1, 2}})->ArgNames({"ratio", "workers"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame's strokes, batched the same way, with QPainter's
// antialiased round-cap pens into a QImage (sky gradient included).
void BM_FrameDrawQPainter(benchmark::State& state) {
  FullLoad load(1.0);
  for (int f = 0; f < 60 * 8; ++f) load.frame();
  load.renderer.setStrokeRecording(true);
  load.renderer.draw(*load.sim);
  const auto strokes = load.renderer.recordedStrokes();
  QImage image(tival::FrameRenderer::VIEW_WIDTH, tival::FrameRenderer::VIEW_HEIGHT, QImage::Format_RGB32);
  image.fill(Qt::black);
  QLinearGradient sky(0, 0, 0, tival::FrameRenderer::VIEW_HEIGHT);
  sky.setColorAt(0, QColor(33, 33, 33));
  sky.setColorAt(0.7, QColor(20, 20, 20, 230));
  sky.setColorAt(1, QColor(0, 0, 0, 204));
  for (auto _ : state) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(image.rect(), sky);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    std::uint32_t lastColour = ~0u;
    float lastOpacity = -1, lastWidth = -1;
    for (const auto& s : strokes) {
      if (s.colour != lastColour || s.opacity != lastOpacity || s.width != lastWidth) {
        QColor c(QRgb(s.colour));
        c.setAlphaF(s.opacity);
        pen.setColor(c);
        pen.setWidthF(s.width);
        p.setPen(pen);
        lastColour = s.colour;
        lastOpacity = s.opacity;
        lastWidth = s.width;
      }
      p.drawLine(QLineF(s.x0, s.y0, s.x1, s.y1));
    }
  }
  state.counters["strokes"] = static_cast<double>(strokes.size());
}
BENCHMARK(BM_FrameDrawQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The strokes alone, no sky, no colour rules: one full-load frame's recorded
// strokes painted by our rasteriser (a batch per run of one style) and by
// QPainter (a pen change per run of one style), each into an image of the
// view's size. The ratio of these two is the rasterisers' own comparison.
std::vector<tival::FrameRenderer::Stroke> recordedFullLoadStrokes() {
  FullLoad load(1.0);
  for (int f = 0; f < 60 * 8; ++f) load.frame();
  load.renderer.setStrokeRecording(true);
  load.renderer.draw(*load.sim);
  return load.renderer.recordedStrokes();
}

bool isSameStyle(const tival::FrameRenderer::Stroke& a, const tival::FrameRenderer::Stroke& b) {
  return a.colour == b.colour && a.opacity == b.opacity && a.width == b.width && a.layer == b.layer;
}

// Argument 1: eight lanes where the processor has them; 0: four lanes only.
// Counters: the time handing the strokes over (collect_ms) and painting them
// (paint_ms), per frame.
// The painter's pen for a recorded stroke's colour, opacity and width.
void setStylePen(QPainter& p, QPen& pen, const tival::FrameRenderer::Stroke& s) {
  QColor c(QRgb(s.colour));
  c.setAlphaF(s.opacity);
  pen.setColor(c);
  pen.setWidthF(s.width);
  p.setPen(pen);
}

// Our rasteriser: the strokes handed over (a batch per run of one style)
// and painted; adds the time of each phase to collectMs and paintMs.
void paintWithRasteriser(tival::CapsuleRasteriser& rasteriser, const std::vector<tival::FrameRenderer::Stroke>& strokes,
                         double& collectMs, double& paintMs) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const auto& s = strokes[i];
    if (i == 0 || !isSameStyle(s, strokes[i - 1])) rasteriser.beginBatch(s.colour, s.opacity);
    rasteriser.stroke(s.x0, s.y0, s.x1, s.y1, s.width);
  }
  const auto collected = Clock::now();
  rasteriser.finish();
  const auto painted = Clock::now();
  collectMs += std::chrono::duration<double, std::milli>(collected - start).count();
  paintMs += std::chrono::duration<double, std::milli>(painted - collected).count();
}

constexpr std::uint32_t STROKE_BACKGROUND = 0x151515;

// Our rasteriser handed the strokes the way the view hands over its own, in
// one run on the rasteriser's threads: each thread works out the records of
// its share of the strokes, their places in painting order and the batches
// that start in its share (a batch per run of one style), then lists its
// share in the tiles and paints its run of tiles. The same picture as
// paintWithRasteriser (sameAsOneByOne() checks it).
void paintSharedWithRasteriser(tival::CapsuleRasteriser& rasteriser,
                               const std::vector<tival::FrameRenderer::Stroke>& strokes) {
  constexpr int MAX_WORKERS = 8;
  struct Run {
    tival::CapsuleRasteriser* rasteriser;
    const std::vector<tival::FrameRenderer::Stroke>* strokes;
    int workers;
    std::uint32_t recordBase, batchBase;
    tival::CapsuleRasteriser::StrokeRecord* records;
    tival::CapsuleRasteriser::StrokeRef* order;
    std::uint8_t* isStart;  // per stroke: whether a batch starts there
    std::array<std::uint32_t, MAX_WORKERS> batchStarts{};  // per share
    std::atomic<int> counted{0}, ordered{0}, binned{0};
    static void await(const std::atomic<int>& count, int until) {
      while (count.load(std::memory_order_acquire) < until) std::this_thread::yield();
    }
  } run;
  const std::size_t n = strokes.size();
  run.rasteriser = &rasteriser;
  run.strokes = &strokes;
  run.workers = std::min(rasteriser.workers(), MAX_WORKERS);
  rasteriser.beginPainting(run.workers);
  run.recordBase = rasteriser.recordCount();
  run.records = rasteriser.recordRoom(n);
  run.order = rasteriser.orderRoom(n);
  run.batchBase = rasteriser.batchRoom(n);
  static std::vector<std::uint8_t> isStart;  // kept from frame to frame, as the view keeps its room
  isStart.resize(n);
  run.isStart = isStart.data();
  rasteriser.runOnWorkers(
      [](void* context, int worker) {
        Run& r = *static_cast<Run*>(context);
        if (worker >= r.workers) return;
        const auto& s = *r.strokes;
        const std::size_t n = s.size();
        const std::size_t from = n * static_cast<std::size_t>(worker) / r.workers;
        const std::size_t to = n * static_cast<std::size_t>(worker + 1) / r.workers;
        std::uint32_t starts = 0;
        for (std::size_t i = from; i < to; ++i) {
          r.rasteriser->prepare(r.records[i], s[i].x0, s[i].y0, s[i].x1, s[i].y1, s[i].width, r.workers > 1);
          const bool isStart = i == 0 || !isSameStyle(s[i], s[i - 1]);
          r.isStart[i] = isStart ? 1 : 0;
          starts += isStart ? 1 : 0;
        }
        r.batchStarts[static_cast<std::size_t>(worker)] = starts;
        r.counted.fetch_add(1, std::memory_order_acq_rel);
        Run::await(r.counted, r.workers);
        std::uint32_t before = 0, total = 0;
        for (int w = 0; w < r.workers; ++w) {
          before += w < worker ? r.batchStarts[static_cast<std::size_t>(w)] : 0;
          total += r.batchStarts[static_cast<std::size_t>(w)];
        }
        if (worker == 0) {
          r.rasteriser->addRecords(n);
          r.rasteriser->addToOrder(n);
          r.rasteriser->addBatches(total);
        }
        // The batch of stroke i is the number of batches started up to it, less one.
        std::uint32_t batch = r.batchBase + before - 1;
        for (std::size_t i = from; i < to; ++i) {
          if (r.isStart[i] != 0) {
            std::size_t end = i + 1;
            while (end < n && r.isStart[end] == 0) ++end;
            r.rasteriser->setBatch(++batch, s[i].colour, s[i].opacity, static_cast<std::uint32_t>(end - i),
                                   r.workers > 1);
          }
          r.order[i] = {r.recordBase + static_cast<std::uint32_t>(i), batch};
        }
#if defined(__SSE2__)
        _mm_sfence();  // the streamed records and batches, before other threads paint with them
#endif
        r.ordered.fetch_add(1, std::memory_order_acq_rel);
        Run::await(r.ordered, r.workers);
        r.rasteriser->binPart(worker);
        r.binned.fetch_add(1, std::memory_order_acq_rel);
        Run::await(r.binned, r.workers);
        r.rasteriser->paintPart(worker, nullptr, nullptr);
      },
      &run);
  rasteriser.endPainting();
}

// Whether both hand-overs paint the same picture, bit for bit, on `workers` threads.
bool sameAsOneByOne(const std::vector<tival::FrameRenderer::Stroke>& strokes, int workers) {
  tival::FrameBuffer one, shared;
  for (auto* b : {&one, &shared}) {
    b->resize(tival::FrameRenderer::VIEW_WIDTH, tival::FrameRenderer::VIEW_HEIGHT, 1.0);
    b->fill(STROKE_BACKGROUND);
  }
  tival::CapsuleRasteriser byOne(one, workers), byShares(shared, workers);
  double collectMs = 0, paintMs = 0;
  paintWithRasteriser(byOne, strokes, collectMs, paintMs);
  paintSharedWithRasteriser(byShares, strokes);
  return std::equal(one.pixels(), one.pixels() + one.width() * one.height(), shared.pixels());
}

// QPainter's antialiased round-cap pens, a pen change per run of one style.
enum class QPainterStrokes {
  LinePerStroke,   // a line per stroke: overlaps inside a batch are painted twice
  PathPerBatch,    // each batch one path stroked once: the picture our batches give
  SamePictureCheapest,  // that picture the cheapest way QPainter has it: a line where a
                        // batch is one stroke (the same pixels as a path of one segment),
                        // a path where it has several
};
void paintWithQPainter(QImage& image, const std::vector<tival::FrameRenderer::Stroke>& strokes, QPainterStrokes mode) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::NoBrush);
  QPen pen;
  pen.setCapStyle(Qt::RoundCap);
  QPainterPath path;
  std::size_t batchStart = 0;
  // Paints the batch of strokes batchStart..end − 1.
  auto flush = [&](std::size_t end) {
    if (mode == QPainterStrokes::LinePerStroke || end == batchStart) return;
    if (mode == QPainterStrokes::SamePictureCheapest && end - batchStart == 1) {
      const auto& s = strokes[batchStart];
      p.drawLine(QLineF(s.x0, s.y0, s.x1, s.y1));
      return;
    }
    path.clear();
    for (std::size_t k = batchStart; k < end; ++k) {
      path.moveTo(strokes[k].x0, strokes[k].y0);
      path.lineTo(strokes[k].x1, strokes[k].y1);
    }
    p.drawPath(path);
  };
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const auto& s = strokes[i];
    if (i == 0 || !isSameStyle(s, strokes[i - 1])) {
      flush(i);
      batchStart = i;
      setStylePen(p, pen, s);
    }
    if (mode == QPainterStrokes::LinePerStroke) p.drawLine(QLineF(s.x0, s.y0, s.x1, s.y1));
  }
  flush(strokes.size());
}

// The strokes alone, timed from the first stroke handed over to the last
// pixel painted; the buffer's fill before each frame is not part of it (its
// time is the fill_ms counter). Handed over one stroke() call at a time on
// the calling thread (shared: 0), with the time of that (collect_ms) and of
// listing and painting (paint_ms), or the way the view hands over its own,
// each painting thread a share (shared: 1). Warm: one rasteriser paints
// frame after frame, as the view does. Cold: each frame a new rasteriser and
// a new buffer, as the first frame after the view opens or changes size
// meets them: making them and the first touch of their memory are timed too.
void BM_StrokesOnly(benchmark::State& state) {
  const bool isWide = state.range(0) != 0;
  const int workers = static_cast<int>(state.range(1));
  const bool isCold = state.range(2) != 0;
  const bool isShared = state.range(3) != 0;
  using Clock = std::chrono::steady_clock;
  const auto strokes = recordedFullLoadStrokes();
  tival::CapsuleRasteriser::setWideLanesAllowed(isWide);
  if (isShared && !sameAsOneByOne(strokes, workers)) {
    state.SkipWithError("the shared hand-over painted another picture");
    tival::CapsuleRasteriser::setWideLanesAllowed(true);
    return;
  }
  auto buffer = std::make_unique<tival::FrameBuffer>();
  buffer->resize(tival::FrameRenderer::VIEW_WIDTH, tival::FrameRenderer::VIEW_HEIGHT, 1.0);
  auto rasteriser = std::make_unique<tival::CapsuleRasteriser>(*buffer, workers);
  double collectMs = 0, paintMs = 0, fillMs = 0;
  for (auto _ : state) {
    if (isCold) {
      rasteriser.reset();
      buffer = std::make_unique<tival::FrameBuffer>();
    }
    const auto start = Clock::now();
    if (isCold) {
      buffer->resize(tival::FrameRenderer::VIEW_WIDTH, tival::FrameRenderer::VIEW_HEIGHT, 1.0);
      rasteriser = std::make_unique<tival::CapsuleRasteriser>(*buffer, workers);
    }
    const auto made = Clock::now();
    buffer->fill(STROKE_BACKGROUND);
    const auto filled = Clock::now();
    const double before = collectMs + paintMs;
    if (isShared) {
      paintSharedWithRasteriser(*rasteriser, strokes);
      paintMs += std::chrono::duration<double, std::milli>(Clock::now() - filled).count();
    } else {
      paintWithRasteriser(*rasteriser, strokes, collectMs, paintMs);
    }
    const double makeMs = std::chrono::duration<double, std::milli>(made - start).count();
    fillMs += std::chrono::duration<double, std::milli>(filled - made).count();
    state.SetIterationTime((makeMs + collectMs + paintMs - before) / 1000.0);
    benchmark::DoNotOptimize(buffer->pixels());
  }
  tival::CapsuleRasteriser::setWideLanesAllowed(true);
  const auto frames = static_cast<double>(state.iterations());
  if (!isShared) state.counters["collect_ms"] = collectMs / frames;
  state.counters["paint_ms"] = paintMs / frames;
  state.counters["fill_ms"] = fillMs / frames;
  state.counters["strokes"] = static_cast<double>(strokes.size());
}
BENCHMARK(BM_StrokesOnly)
    ->ArgsProduct({{0, 1}, {1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"wide", "workers", "cold", "shared"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Argument: the QPainterStrokes mode (0 a line per stroke, 1 a path per
// batch, 2 the same picture the cheapest way).
void BM_StrokesOnlyQPainter(benchmark::State& state) {
  const auto mode = static_cast<QPainterStrokes>(state.range(0));
  const auto strokes = recordedFullLoadStrokes();
  QImage image(tival::FrameRenderer::VIEW_WIDTH, tival::FrameRenderer::VIEW_HEIGHT, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(QColor(QRgb(STROKE_BACKGROUND)));
    paintWithQPainter(image, strokes, mode);
  }
  state.counters["strokes"] = static_cast<double>(strokes.size());
}
BENCHMARK(BM_StrokesOnlyQPainter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides in the same iterations, one after the other, so a change in the
// machine's speed during the run hits both alike: every iteration paints the
// strokes once with our rasteriser (eight lanes where the processor has them)
// and once with QPainter in each mode, each from a freshly filled image, and
// the counters give the median time of each and the ratios of the medians
// (ratio_lines: a line per stroke; ratio_paths: a path per batch;
// ratio_same_picture: the same picture the cheapest way).
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void BM_StrokesVersusQPainter(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto strokes = recordedFullLoadStrokes();
  tival::FrameBuffer buffer;
  buffer.resize(tival::FrameRenderer::VIEW_WIDTH, tival::FrameRenderer::VIEW_HEIGHT, 1.0);
  tival::CapsuleRasteriser rasteriser(buffer);
  QImage image(tival::FrameRenderer::VIEW_WIDTH, tival::FrameRenderer::VIEW_HEIGHT, QImage::Format_RGB32);
  std::vector<double> ours, lines, paths, samePicture;
  for (auto _ : state) {
    buffer.fill(STROKE_BACKGROUND);
    double collectMs = 0, paintMs = 0;
    paintWithRasteriser(rasteriser, strokes, collectMs, paintMs);
    benchmark::DoNotOptimize(buffer.pixels());
    ours.push_back(collectMs + paintMs);
    for (auto [mode, times] : {std::pair{QPainterStrokes::LinePerStroke, &lines},
                               std::pair{QPainterStrokes::PathPerBatch, &paths},
                               std::pair{QPainterStrokes::SamePictureCheapest, &samePicture}}) {
      image.fill(QColor(QRgb(STROKE_BACKGROUND)));
      const auto start = Clock::now();
      paintWithQPainter(image, strokes, mode);
      times->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  const double oursMs = median(ours);
  state.counters["ours_ms"] = oursMs;
  state.counters["qpainter_lines_ms"] = median(lines);
  state.counters["qpainter_paths_ms"] = median(paths);
  state.counters["qpainter_same_picture_ms"] = median(samePicture);
  state.counters["ratio_lines"] = median(lines) / oursMs;
  state.counters["ratio_paths"] = median(paths) / oursMs;
  state.counters["ratio_same_picture"] = median(samePicture) / oursMs;
  state.counters["strokes"] = static_cast<double>(strokes.size());
}
BENCHMARK(BM_StrokesVersusQPainter)->Iterations(31)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- against a browser's 2D canvas ------------------------------------------

// A browser to run the canvas side: TIVAL_BROWSER, or chromium on the path.
std::string findBrowser() {
  if (const char* b = std::getenv("TIVAL_BROWSER"); b && *b) return b;
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    const std::string found = "/usr/bin/" + std::string(name);
    if (access(found.c_str(), X_OK) == 0) return found;
  }
  return {};
}

// The page: the recorded strokes as data, drawn `frames` times after
// `warmUp` untimed frames in two ways, each batch one path stroked once with
// round caps (the picture our batches give):
//  - strokes: the strokes alone onto a freshly filled canvas;
//  - frame: the sky's gradient over the last frame, then the strokes.
// The browser records canvas work and paints it later, so every timed part
// ends by reading a pixel back, which makes it paint everything first. The
// batches' style strings are made before timing. Prints "CANVAS {...}" with
// the times in milliseconds.
std::string canvasPage(const std::vector<tival::FrameRenderer::Stroke>& strokes, int warmUp, int frames) {
  std::string data = "[";
  std::string styles = "[";
  std::string widths = "[";
  std::string starts = "[";
  char buf[160];
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const auto& s = strokes[i];
    if (i == 0 || !isSameStyle(s, strokes[i - 1])) {
      std::snprintf(buf, sizeof buf, "%s\"rgba(%u,%u,%u,%.6g)\"", starts.size() > 1 ? "," : "", (s.colour >> 16) & 255,
                    (s.colour >> 8) & 255, s.colour & 255, static_cast<double>(s.opacity));
      styles += buf;
      std::snprintf(buf, sizeof buf, "%s%.6g", starts.size() > 1 ? "," : "", static_cast<double>(s.width));
      widths += buf;
      starts += (starts.size() > 1 ? "," : "") + std::to_string(i);
    }
    std::snprintf(buf, sizeof buf, "%s%.7g,%.7g,%.7g,%.7g", i ? "," : "", static_cast<double>(s.x0),
                  static_cast<double>(s.y0), static_cast<double>(s.x1), static_cast<double>(s.y1));
    data += buf;
  }
  data += "]";
  styles += "]";
  widths += "]";
  starts += "," + std::to_string(strokes.size()) + "]";
  std::string page = "<!doctype html><html><body><canvas id=c width=" +
                     std::to_string(tival::FrameRenderer::VIEW_WIDTH) +
                     " height=" + std::to_string(tival::FrameRenderer::VIEW_HEIGHT) + "></canvas><pre id=out></pre><script>\n";
  page += "const P=" + data + ";\nconst STYLE=" + styles + ";\nconst WIDTH=" + widths + ";\nconst START=" + starts + ";\n";
  page += "const WARM=" + std::to_string(warmUp) + ", FRAMES=" + std::to_string(frames) + ";\n";
  page += R"JS(
const c = document.getElementById('c');
const ctx = c.getContext('2d');
const W = c.width, H = c.height;
ctx.lineCap = 'round';
const sky = ctx.createLinearGradient(0, 0, 0, H);
sky.addColorStop(0, 'rgba(33,33,33,1)');
sky.addColorStop(0.7, 'rgba(20,20,20,0.9)');
sky.addColorStop(1, 'rgba(0,0,0,0.8)');
function painted() { ctx.getImageData(0, 0, 1, 1); }
function strokes() {
  for (let b = 0; b + 1 < START.length; ++b) {
    ctx.strokeStyle = STYLE[b];
    ctx.lineWidth = WIDTH[b];
    ctx.beginPath();
    for (let i = START[b]; i < START[b + 1]; ++i) {
      ctx.moveTo(P[4 * i], P[4 * i + 1]);
      ctx.lineTo(P[4 * i + 2], P[4 * i + 3]);
    }
    ctx.stroke();
  }
}
const times = { strokes: [], frame: [] };
for (let f = 0; f < WARM + FRAMES; ++f) {
  ctx.fillStyle = '#151515';
  ctx.fillRect(0, 0, W, H);
  painted();
  let t = performance.now();
  strokes();
  painted();
  const strokesMs = performance.now() - t;
  t = performance.now();
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, W, H);
  strokes();
  painted();
  const frameMs = performance.now() - t;
  if (f >= WARM) { times.strokes.push(strokesMs); times.frame.push(frameMs); }
}
document.getElementById('out').textContent = 'CANVAS ' + JSON.stringify(times);
</script></body></html>
)JS";
  return page;
}

// Runs the page in the browser, headless and without a GPU (its software
// canvas), and returns the printed times, or an empty value.
Json runCanvasPage(const std::string& browser, const std::string& page) {
  char dir[] = "/tmp/tival-canvas-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string pagePath = std::string(dir) + "/page.html";
  std::ofstream(pagePath) << page;
  const std::string command = "'" + browser + "' --headless=new --no-sandbox --disable-gpu --no-first-run "
                              "--disable-extensions --user-data-dir='" + std::string(dir) + "/profile' "
                              "--dump-dom 'file://" + pagePath + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  const std::size_t at = out.find("CANVAS ");
  if (at == std::string::npos) return {};
  const std::size_t end = out.find('<', at);
  return Json::parse(out.substr(at + 7, end - at - 7), nullptr, false);
}

// Our side and the browser's in one run: ours (the strokes alone, handed
// over the view's way and painted, and handed over one stroke() call at a
// time; the whole draw of the frame: sky, colour and style rules, batches,
// strokes) before and after the browser's, medians of all. Counters: each
// side's median and the ratios (browser / ours). Skipped without a browser.
void BM_FrameVersusCanvas(benchmark::State& state) {
  const std::string browser = findBrowser();
  if (browser.empty()) {
    state.SkipWithError("no browser: install chromium or set TIVAL_BROWSER");
    return;
  }
  constexpr int FRAMES = 31;
  const int workers = static_cast<int>(state.range(0));
  FullLoad load(1.0, workers);
  for (int f = 0; f < 60 * 8; ++f) load.frame();
  load.renderer.setStrokeRecording(true);
  load.renderer.draw(*load.sim);
  load.renderer.setStrokeRecording(false);
  const auto strokes = load.renderer.recordedStrokes();
  tival::FrameBuffer buffer;
  buffer.resize(tival::FrameRenderer::VIEW_WIDTH, tival::FrameRenderer::VIEW_HEIGHT, 1.0);
  tival::CapsuleRasteriser rasteriser(buffer, workers);
  using Clock = std::chrono::steady_clock;
  if (!sameAsOneByOne(strokes, workers)) {
    state.SkipWithError("the shared hand-over painted another picture");
    return;
  }
  std::vector<double> oursStrokes, oursStrokesOneByOne, oursFrame, canvasStrokes, canvasFrame;
  auto timeOurs = [&] {
    for (int f = 0; f < FRAMES; ++f) {
      buffer.fill(STROKE_BACKGROUND);
      double collectMs = 0, paintMs = 0;
      paintWithRasteriser(rasteriser, strokes, collectMs, paintMs);
      oursStrokesOneByOne.push_back(collectMs + paintMs);
      buffer.fill(STROKE_BACKGROUND);
      const auto handed = Clock::now();
      paintSharedWithRasteriser(rasteriser, strokes);
      oursStrokes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - handed).count());
      const auto start = Clock::now();
      load.renderer.draw(*load.sim);
      oursFrame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  };
  for (auto _ : state) {
    timeOurs();
    const Json times = runCanvasPage(browser, canvasPage(strokes, 5, FRAMES));
    if (!times.is_object()) {
      state.SkipWithError("the browser printed no times");
      return;
    }
    for (const Json& t : times["strokes"]) canvasStrokes.push_back(t.get<double>());
    for (const Json& t : times["frame"]) canvasFrame.push_back(t.get<double>());
    timeOurs();
  }
  state.counters["ours_strokes_ms"] = median(oursStrokes);
  state.counters["ours_strokes_one_by_one_ms"] = median(oursStrokesOneByOne);
  state.counters["ours_frame_ms"] = median(oursFrame);
  state.counters["canvas_strokes_ms"] = median(canvasStrokes);
  state.counters["canvas_frame_ms"] = median(canvasFrame);
  state.counters["ratio_strokes"] = median(canvasStrokes) / median(oursStrokes);
  state.counters["ratio_strokes_one_by_one"] = median(canvasStrokes) / median(oursStrokesOneByOne);
  state.counters["ratio_frame"] = median(canvasFrame) / median(oursFrame);
  state.counters["strokes"] = static_cast<double>(strokes.size());
}
BENCHMARK(BM_FrameVersusCanvas)->Arg(1)->Arg(2)->ArgName("workers")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
