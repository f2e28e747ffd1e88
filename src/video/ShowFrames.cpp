/*
 * Plays a show into its own simulator at a fixed frame rate, on a manual clock that only next
 * moves. Each call handles the columns that have come due, advances the clock to the frame's time,
 * steps the simulator and draws. Real time is read only to add up how long stepping and drawing
 * take, so it has no effect on the picture.
 */
#include "video/ShowFrames.h"

#include <chrono>

#include "audio/PlaybackEngine.h"
#include "audio/WaveAnimationAPI.h"
#include "ctl/CTLGenerator.h"
#include "document/State.h"
#include "document/TimeFormat.h"
#include "page/MessageBus.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "simulator/FrameRenderer.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCTL.h"

namespace tival {
namespace {

// The page clock starts here, so the frame before the first lies after 0.
constexpr double CLOCK_START_MS = 1000.0;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct ShowFrames::Impl {
  // Members are built in this order and many hold references to earlier ones, such as the engine
  // to the generator, clock, bus and waves. Keep the order when adding one.
  State& show;
  double fromSec;
  int fps;
  ManualScheduler clock{CLOCK_START_MS};
  MessageBus bus{&clock};
  Simulator sim;
  SimulatorCTL ctl{sim, bus};
  CommandCache cache;
  WaveConfigCache waveConfigs;
  CTLGenerator generator{show, cache, waveConfigs};
  WaveAnimationAPI waves{bus};
  PlaybackEngine engine{show, generator, clock, bus, waves};
  FrameRenderer renderer;
  int nextColumn;
  std::int64_t frame = -1;
  double stepSec = 0, drawSec = 0;

  Impl(State& s, double from, int rate, double ratio, const SettingsStore* settings)
      : show(s), fromSec(from), fps(rate), sim(clock, settings), renderer(ratio), nextColumn(columnAtTime(from)) {
    engine.prime(nextColumn);
    // The frame before the first, so the first step is a whole frame long.
    sim.tick(clock.nowMs());
  }
  // Worked out from the index, not summed, so rounding does not build up. At 30 fps frame 0 is at
  // about 1033.3 ms and frame 29 at 2000 ms.
  double clockMsAt(std::int64_t n) const { return CLOCK_START_MS + (n + 1) * 1000.0 / fps; }
};

ShowFrames::ShowFrames(State& show, double fromSec, int fps, double devicePixelRatio, const SettingsStore* settings)
    : impl_(std::make_unique<Impl>(show, fromSec, fps, devicePixelRatio, settings)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
ShowFrames::~ShowFrames() = default;

const FrameBuffer& ShowFrames::next() {
  Impl& m = *impl_;
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t n = ++m.frame;
  const double songTime = frameTimeSec(n);
  const int columns = m.show.gridEls.cols();
  // Several columns may fall due in one frame, or none. The 1e-9 lets in a column whose time
  // equals the frame's but for rounding: at 10 columns a second and 30 fps from 0, column 1
  // belongs to frame 3.
  while (m.nextColumn < columns && m.nextColumn / static_cast<double>(COLS_PER_SEC) <= songTime + 1e-9)
    m.engine.handleColumn(m.nextColumn++);
  m.clock.advanceTo(m.clockMsAt(n));
  m.sim.tick(m.clock.nowMs());
  const auto drawn = std::chrono::steady_clock::now();
  m.stepSec += std::chrono::duration<double>(drawn - start).count();
  m.renderer.draw(m.sim);
  m.drawSec += secondsSince(drawn);
  return m.renderer.frame();
}

std::int64_t ShowFrames::frameIndex() const { return impl_->frame; }
double ShowFrames::frameTimeSec(std::int64_t n) const {
  return impl_->fromSec + static_cast<double>(n) / impl_->fps;
}
double ShowFrames::stepSeconds() const { return impl_->stepSec; }
double ShowFrames::drawSeconds() const { return impl_->drawSec; }

}  // namespace tival
