#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ctl/CTLGenerator.h"
#include "document/RowCatalogue.h"

namespace tival {

class MessageBus;
class Scheduler;
class WaveAnimationAPI;
struct State;

// A light's colour at a column, as the preview sends it.
struct LightPreviewCommand {
  std::string command;  // code, dash, six hex digits
  std::string hex;      // RRGGBB
  std::string module;   // the row label
  int row = -1;
  int col = -1;
};

// One line of the active-water list.
struct ActiveWaterLine {
  std::string text;      // "Ring 1 (A) Level 3"
  bool setHere = false;  // the row holds a level above 0 at the column itself
};

struct ActiveWaterList {
  std::vector<ActiveWaterLine> lines;
  std::optional<std::string> sweepLine;  // "Speed: … | Dir: … | Dist: …"
};

// Shows the fountain at one column while editing: computes the column's
// state from the grid, sends it to the simulator and refreshes the
// indicators that depend on the current column.
class ColumnPreview {
 public:
  static constexpr int EDIT_SCAN_LIMIT = 501;
  static constexpr double STICKY_WAVE_SEC = 9999;
  static constexpr double WAVE_STOP_MARGIN_SEC = 3.0;

  ColumnPreview(State& state, CTLGenerator& generator, MessageBus& bus, WaveAnimationAPI* waves,
                Scheduler& scheduler);
  ~ColumnPreview();

  // Called after the indicators changed (the views repaint).
  void setIndicatorsChanged(std::function<void()> f) { indicatorsChanged_ = std::move(f); }
  // Told the column of every preview, after its commands went out.
  void setRendered(std::function<void(int col)> f) { rendered_ = std::move(f); }

  void renderToColumn(int col, bool skipWave = false);

  std::vector<LightPreviewCommand> generateEditLighting(int col) const;
  // The key under which a command is kept in the preview's command map.
  static std::string fixtureKey(const std::string& command, bool playing);

  void updateWaterRowIndicators(const std::vector<std::string>& commands, int col);
  void updateLightingIndicators(int col);
  void updateDebugDisplay(int col, std::optional<std::vector<std::string>> commands = std::nullopt);
  ActiveWaterList updateWaterLevelsDisplay(int col);

  // Indicator state for the views.
  bool isWaterRowActive(int row) const { return waterActive_[static_cast<std::size_t>(row)]; }
  bool spoutHelixActive() const { return spoutHelixActive_; }
  bool doveActive() const { return doveActive_; }
  int debugColumn() const { return debugColumn_; }
  const std::string& debugCommands() const { return debugCommands_; }
  const ActiveWaterList& activeWater() const { return activeWater_; }
  // "0:2.9" for column 29.
  static std::string debugTimeText(int col);

 private:
  std::string backwardHex(int row, int col) const;
  // The colour found looking back from `col` (cells showing "A" passed
  // over), or nothing.
  std::optional<std::string> backwardColour(int row, int col) const;
  using WaterRowBits = std::bitset<ROW_COUNT>;
  // The water-row activity after the commands of column `col`.
  void applyActivity(int col, WaterRowBits& bits);
  void notify() {
    if (indicatorsChanged_) indicatorsChanged_();
  }

  State& state_;
  CTLGenerator& generator_;
  MessageBus& bus_;
  WaveAnimationAPI* waves_;
  Scheduler& scheduler_;
  std::function<void()> indicatorsChanged_;
  std::function<void(int col)> rendered_;
  std::array<bool, ROW_COUNT> waterActive_{};
  // Water-row activity before every CHECKPOINT_COLS-th column, valid for the
  // first `validCheckpoints_` entries; edits drop those behind the first
  // changed column, so a preview replays at most one stretch of columns.
  static constexpr int CHECKPOINT_COLS = 256;
  std::vector<WaterRowBits> checkpoints_;
  std::size_t validCheckpoints_ = 0;
  int checkpointGridCols_ = -1;
  bool spoutHelixActive_ = false;
  bool doveActive_ = false;
  int debugColumn_ = 0;
  std::string debugCommands_ = "No CTL commands at this time";
  ActiveWaterList activeWater_;
  std::uint64_t waveStopTimer_ = 0;
};

}  // namespace tival
