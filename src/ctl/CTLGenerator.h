#pragma once
#include "util/Version.h"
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
  bool operator==(const LightingStateEntry&) const = default;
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
  CTLGenerator(const Show& show, CommandCache& cache, WaveConfigCache& waveConfigs, const Session* session = nullptr)
      : state_(show), session_(session), cache_(cache), waveConfigs_(waveConfigs) {}

  // The whole CTL file text.
  std::string generateCTLFile();
  std::vector<std::string> generateColumnCommands(int col);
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
