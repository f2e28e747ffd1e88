#pragma once
#include "util/Version.h"
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/CommandCache.h"
#include "document/State.h"
#include "document/WaveConfig.h"

namespace tival {

// The colour a light holds at a column.
struct LightingStateEntry {
  std::string command;  // colour command text
  std::string hex;      // RRGGBB
  std::string module;   // the light key: row label, "Module N", "Peacock Light N"
  int row = -1;
  int col = -1;         // where the colour was found
  int key = -1;         // the light's index, for LightChangeFilter
  std::uint32_t rgb = 0;
  bool operator==(const LightingStateEntry&) const = default;
};

// Decides which light colours go out, for one export or one play: a colour
// goes out when it differs from what last went out for that light. A module
// side overrides part of its module, so once a side has gone out the
// module's colour goes out again at its next chance even when it did not
// change: that is how a side's run ends on the fountain. The export and the
// playback engine both decide through this one rule.
class LightChangeFilter {
 public:
  static constexpr int KEY_COUNT = 33;
  // The export writes no black for a light that never had a colour; the
  // playback engine sends it.
  enum class FirstBlack { Skip, Send };

  explicit LightChangeFilter(FirstBlack firstBlack) : firstBlack_(firstBlack) {}
  void clear() { sent_.fill(std::nullopt); }
  // Whether light `key` goes out with `rgb`; if so it counts as sent.
  bool take(int key, std::uint32_t rgb);
  // Counts `rgb` as sent for `key` (colours a fade or the start wrote).
  void note(int key, std::uint32_t rgb);

 private:
  FirstBlack firstBlack_;
  std::array<std::optional<std::uint32_t>, KEY_COUNT> sent_{};
};

// A light's fade timer code is its colour code + 100.
inline constexpr int LIGHT_FADE_CODE_OFFSET = 100;

// One light colour as the export writes it: a colour, or (fadeSteps > 0)
// a fade from `rgb` to `fadeTo` over fadeSteps columns from `fadeStart`.
struct LightOutput {
  int key = -1;  // the light's index (-1: a row that is no light of its own)
  int code = 0;  // its colour code
  std::uint32_t rgb = 0;
  int fadeSteps = 0;
  std::uint32_t fadeTo = 0;
  int fadeStart = 0;
};

class Grid;

// The export's lights, column after column: the lighting state, the fades
// (gradients) and the change rule. The export writes what it gives; the
// playback engine sends the same, so what plays is what the file runs.
class LightingPass {
 public:
  LightingPass(const Grid& grid, LightChangeFilter::FirstBlack firstBlack);
  ~LightingPass();
  LightingPass(const LightingPass&) = delete;
  LightingPass& operator=(const LightingPass&) = delete;

  // Takes in the columns before `col` without giving anything (playback
  // starting there); nothing counts as sent.
  void skipTo(int col);
  // The lights column `col` writes. Columns come in rising order.
  void column(int col, std::vector<LightOutput>& out);
  // The fades that began before `col` and still run there.
  std::vector<LightOutput> fadesRunningAt(int col) const;
  // "Module 3", "Module 3 - Left Side", "Back Row", "Peacock Light 2"...
  static const std::string& lightName(int key);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline constexpr const char* CTL_HEADER_PREFIX = "Created by Norvane Velmoran v";

// Turns the show grid into controller commands, along two paths:
// - the export path writes the CTL file: one line per column that has
//   commands, only what the designer set, light colours only when they change;
// - the live path gives one column's commands for the simulator (playback,
//   preview, wave tools), every coloured cell each time, cached while editing.
class CTLGenerator {
 public:
  // It reads the show only; `session`, when given, tells whether the song
  // plays (the live path caches nothing then).
  CTLGenerator(const Show& show, CommandCache& cache, WaveConfigCache& waveConfigs, const Session* session = nullptr);
  ~CTLGenerator();
  CTLGenerator(const CTLGenerator&) = delete;
  CTLGenerator& operator=(const CTLGenerator&) = delete;

  // The whole CTL file text.
  std::string generateCTLFile();
  std::vector<std::string> generateColumnCommands(int col);
  // The lighting state at a column.
  std::vector<LightingStateEntry> generateLightingCommands(int col);
  std::vector<std::string> generateWaveCommands(const WaveConfig& config, int col) const;

  CommandCache& cache() { return cache_; }

  // "MM:SS.T" of a column, by integer arithmetic so no two columns share a time.
  static std::string ctlTimeText(long long col);
  // "<song name>.ctl", or "sequence.ctl" without a song.
  static std::string ctlFileName(const std::string& songName);

 private:
  void appendWaveCommands(const WaveConfig& config, int col, std::vector<std::string>& out) const;
  const WaveConfig* waveConfigAt(int col);

  const Show& state_;
  const Session* session_;
  CommandCache& cache_;
  WaveConfigCache& waveConfigs_;
};

}  // namespace tival
