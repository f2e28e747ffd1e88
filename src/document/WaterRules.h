#pragma once
#include <optional>
#include <string>
#include <vector>

#include "document/State.h"

namespace tival {

inline constexpr const char* COLUMN_0_RESERVED_MESSAGE = "Time marker 00:00.0 is reserved for Function commands only.";
inline constexpr const char* WATER_CONFLICT_MESSAGE = "Cannot set water level: conflicting Spout/Helix fixture is active";
inline constexpr const char* SPOUT_BLOCKED_MESSAGE =
    "Cannot set Spout level - Helix is active. Set Helix to level 0 first.";
inline constexpr const char* HELIX_BLOCKED_MESSAGE =
    "Cannot set Helix level - Spout is active. Set Spout to level 0 first.";
inline constexpr const char* LEVEL_BUTTON_BLOCKED_TOOLTIP = "Cannot set - conflicting Spout/Helix fixture is active";

// The Spout and the Helix cannot run together: where one is active (its most
// recent explicit level is above 0) the other's cells refuse levels above 0.
// Level 0 and clearing are always allowed, so one can be ended before the
// other starts.
class SpoutHelixExclusion {
 public:
  explicit SpoutHelixExclusion(State& state) : state_(state) {}

  // Looks the two rows up (after every grid build) and draws the blocked look.
  void initialize();
  // Redraws the blocked look of every Spout and Helix cell in one pass.
  void updateRowStates() { updateRowStatesFrom(0); }
  // The same when only cells at or after `fromCol` may have changed: the
  // look before it stays as it is.
  void updateRowStatesFrom(int fromCol);
  bool isCellBlocked(int row, int col) const;

  struct ActiveAt {
    bool spout = false;
    bool helix = false;
  };
  ActiveAt getCurrentStateAtColumn(int col) const;
  // Whether `row` (Spout or Helix) is active at each column of [c0, c1].
  std::vector<bool> activeOver(int row, int c0, int c1) const;

  int getSpoutRowIndex() const { return spoutRow_; }
  int getHelixRowIndex() const { return helixRow_; }
  bool isEnabled() const { return spoutRow_ >= 0 && helixRow_ >= 0; }

 private:
  bool isActive(int row, int col) const;

  State& state_;
  int spoutRow_ = -1;
  int helixRow_ = -1;
};

// Function row values.
// A Fireworks Sync value typed by the user: a whole number 0..255, or nothing.
std::optional<int> parseFireworksValue(const std::string& text);
bool setFireworksValue(Grid& grid, int col, std::optional<int> value);
// A click on a Reset Fountain cell; column 0 always keeps its mark.
// The reset mark of a Reset Fountain cell switched; false for column 0,
// which always keeps its mark.
bool toggleResetMark(Grid& grid, int col);

}  // namespace tival
