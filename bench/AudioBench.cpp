// Song decoding, waveform drawing, the playback tick and the transport frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "page/MessageBus.h"
#include "audio/Biquad.h"
#include "audio/PlaybackEngine.h"
#include "audio/Transport.h"
#include "audio/SongRules.h"
#include "audio/view/WaveformSurface.h"
#include "document/CellOps.h"
#include "document/GridModel.h"
#include "platform/FfmpegDecoder.h"
#include "platform/StreamDecoder.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "../tests/support/FakeSongClock.h"
#include "MusicLikeSong.h"
#include "QtBenchMain.h"
#include "../tests/support/EditorHarness.h"
#include "audio/view/TimelineBands.h"
#include "editor/Markers.h"
#include "widgets/TimelineScroll.h"

namespace tival {
namespace {

// A 5-minute 48 kHz stereo song that sounds and decodes like music (see
// MusicLikeSong.h), encoded once with the ffmpeg program.
std::vector<std::uint8_t> fiveMinuteSong(const char* codec, const char* ext) {
  const std::string path = std::string("/tmp/tival-bench-5min-music.") + ext;
  if (!bench::makeMusicLikeSong(path, 300, codec)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void decodeBench(benchmark::State& bench, const char* codec, const char* ext) {
  const auto bytes = fiveMinuteSong(codec, ext);
  if (bytes.empty()) {
    bench.SkipWithError("the ffmpeg program could not make the test song");
    return;
  }
  for (auto _ : bench) {
    DecodeResult r = FfmpegDecoder::decode(bytes);
    if (!r.samples) bench.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.samples);
  }
}
void BM_DecodeFiveMinuteOgg(benchmark::State& b) { decodeBench(b, "libvorbis", "ogg"); }
void BM_DecodeFiveMinuteMp3(benchmark::State& b) { decodeBench(b, "libmp3lame", "mp3"); }
BENCHMARK(BM_DecodeFiveMinuteOgg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeFiveMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

// What opening a song costs on the UI thread: the player reads the
// container and prepares its decoder; decoding itself runs elsewhere.
void openForPlaybackBench(benchmark::State& bench, const char* codec, const char* ext) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(fiveMinuteSong(codec, ext));
  if (bytes->empty()) {
    bench.SkipWithError("the ffmpeg program could not make the test song");
    return;
  }
  for (auto _ : bench) {
    StreamDecoder d;
    const std::string error = d.open(bytes, false);
    if (!error.empty()) bench.SkipWithError(error.c_str());
    float frames[2 * 1024];
    benchmark::DoNotOptimize(d.read(frames, 1024));
  }
}
void BM_OpenFiveMinuteMp3ForPlayback(benchmark::State& b) { openForPlaybackBench(b, "libmp3lame", "mp3"); }
void BM_OpenFiveMinuteOggForPlayback(benchmark::State& b) { openForPlaybackBench(b, "libvorbis", "ogg"); }
BENCHMARK(BM_OpenFiveMinuteMp3ForPlayback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFiveMinuteOggForPlayback)->Unit(benchmark::kMillisecond);

SampleBuffer eightMinutes() {
  SampleBuffer s;
  s.sampleRate = 44100;
  const std::size_t n = 44100u * 480u;
  s.channels.assign(2, std::vector<float>(n));
  for (std::size_t i = 0; i < n; ++i) {
    s.channels[0][i] = 0.5f * std::sin(i * 0.031f) * std::sin(i * 0.00001f);
    s.channels[1][i] = s.channels[0][i];
  }
  return s;
}

void BM_FullWaveformEightMinutes(benchmark::State& bench) {
  static const SampleBuffer song = eightMinutes();
  for (auto _ : bench) {
    QImage surface = waveform::makeSurface(480);
    waveform::drawWaveform(surface, song.channels[0], song.sampleRate, 480);
    benchmark::DoNotOptimize(surface.bits());
  }
}
BENCHMARK(BM_FullWaveformEightMinutes)->Unit(benchmark::kMillisecond);

// The UI thread's part of showing that waveform: the pixel columns' minima
// and maxima are found in the background (the first time for a song and
// spectrum) and kept, so the band only writes the pixels.
void BM_WaveformFromKeptColumns(benchmark::State& bench) {
  static const SampleBuffer song = eightMinutes();
  const std::vector<MinMax> columns = waveformColumns(song.channels[0], song.sampleRate, 480, waveformSurfaceWidth(480));
  for (auto _ : bench) {
    QImage surface = waveform::makeSurface(480);
    waveform::drawColumns(surface, columns);
    benchmark::DoNotOptimize(surface.bits());
  }
}
BENCHMARK(BM_WaveformFromKeptColumns)->Unit(benchmark::kMillisecond);

void BM_FilteredSpectrumEightMinutes(benchmark::State& bench) {
  static const SampleBuffer song = eightMinutes();
  for (auto _ : bench) {
    auto filtered = filterSpectrum(song, "vocal");
    benchmark::DoNotOptimize(filtered);
  }
}
BENCHMARK(BM_FilteredSpectrumEightMinutes)->Unit(benchmark::kMillisecond);

// One tick at a column where every row is set.
void BM_PlaybackTickDenseColumn(benchmark::State& bench) {
  const bool isCold = bench.range(0) != 0;
  ManualScheduler clock;
  testing::FakeSongClock song(clock, 600);
  State state;
  setDuration(state, 600);
  build(state);
  CommandCache cache;
  WaveConfigCache configs;
  CTLGenerator generator(state, cache, configs);
  MessageBus bus(&clock);
  WaveAnimationAPI waves(bus);
  PlaybackEngine engine(state, generator, song, clock, bus, waves);
  for (int col = 1; col < 6000; ++col) {
    for (int r = 0; r < ROW_COUNT; ++r) {
      if (isWaterRow(r)) {
        state.gridEls.at(r, col).setWater(col % 6);
        state.gridEls.at(r, col).mark = Mark::WaterLevel;
      } else if (isLightRow(r)) {
        paintCell(state, nullptr, r, col, 0x010203u * static_cast<unsigned>(col % 80 + r));
      }
    }
    setSweepValue(state.gridEls, rows::SPEED, col, static_cast<char>('0' + col % 8));
    setSweepValue(state.gridEls, rows::DIRECTION, col, col % 2 ? 'T' : 'O');
    setSweepValue(state.gridEls, rows::DISTANCE, col, col % 3 ? 'S' : 'L');
  }
  // Cold: every lap meets columns whose commands are not cached, as the
  // first playback after opening or after an edit does. Warm: a lap played
  // before timing, so every tick finds its column's commands cached.
  int col = 100;
  auto tick = [&] {
    song.setTime(col / 10.0 + 0.05);
    engine.tick();  // exactly one new column per tick
    if (++col >= 5999) {
      col = 100;
      if (isCold) cache.invalidateAll();
      engine.start(col);
    }
  };
  engine.start(col);
  if (!isCold) {
    while (col != 5998) tick();
    tick();
  }
  for (auto _ : bench) tick();
}
BENCHMARK(BM_PlaybackTickDenseColumn)->Arg(1)->Arg(0)->ArgName("cold")->Unit(benchmark::kMicrosecond);

void BM_TransportFrame(benchmark::State& bench) {
  ManualScheduler clock;
  testing::FakeSongClock song(clock, 600);
  MemorySettingsStore settings;
  State state;
  setDuration(state, 600);
  build(state);
  Transport transport(state, song, clock, settings);
  int scroll = 0;
  double x = 0;
  Transport::Hooks h;
  h.bandScrollX = [&] { return scroll; };
  h.bandWidth = [] { return 1600; };
  h.setBandScrollX = [&](int v) { scroll = v; };
  h.setPlayheadsX = [&](double v) { x = v; };
  transport.setHooks(h);
  transport.togglePlay();
  double t = 0;
  for (auto _ : bench) {
    t = t > 590 ? 0 : t + 1.0 / 60;
    song.setTime(t);
    transport.frame();
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_TransportFrame)->Unit(benchmark::kMicrosecond);

// One frame of the waveform band as the window paints it (song picture,
// loop strip, markers with their glow, playhead) into a 1600 × 90 image.
// Arg 0: no markers; 1: 2,000 markers over a 10-minute song (one every
// 0.3 s, about 25 in view); 2: all 2,000 within the view.
void BM_WaveformBandFrame(benchmark::State& bench) {
  EditorHarness harness(600);
  MemorySettingsStore settings;
  Markers markers(harness.editor, settings);
  TimelineScroll timeline;
  WaveformBand band(timeline);
  band.resize(1600, 90);
  band.setDurationSec(600);
  band.setSurface(waveform::makeSurface(600));
  band.setMarkers(&markers);
  for (int i = 0; bench.range(0) > 0 && i < 2000; ++i)
    harness.state.markers.push_back(
        Marker{bench.range(0) == 1 ? 0.3 * i : 60 + 7.0 * i / 2000, i % 3 ? "orange" : "green"});
  timeline.setScrollX(60 * 200);
  QImage frame(1600, 90, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : bench) {
    band.render(&frame);
    benchmark::DoNotOptimize(frame.bits());
  }
}
BENCHMARK(BM_WaveformBandFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tival

int main(int argc, char** argv) { return tival::bench::runQtBenchmarks(argc, argv); }
