#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/CommandCache.h"
#include "document/State.h"

namespace tival {

class Dialogs;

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
  void updateRowStates();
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

// Water levels of the 18 water rows.
class Water {
 public:
  struct Hooks {
    // One undo entry around `apply`, which changes the listed cells (the
    // undo history wires this; without it the change is just applied).
    std::function<void(const std::string& description, const std::vector<CellPos>& cells,
                       const std::function<void()>& apply)>
        recordUndo;
    std::function<void(int col)> renderPreview;
    std::function<void(int row, int col)> pasteAt;  // the level menu's 📋
  };

  Water(State& state, CommandCache& cache, Dialogs& dialogs, SpoutHelixExclusion& exclusion)
      : state_(state), cache_(cache), dialogs_(dialogs), exclusion_(exclusion) {}
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  const Hooks& hooks() const { return hooks_; }

  // Sets (or, without a level, clears) a level; false when refused.
  bool set(int row, int col, std::optional<int> level);
  bool clear(int row, int col) { return set(row, col, std::nullopt); }
  bool allow(int row, int col) const;
  // Every water cell of the selection gets the level, except blocked cells
  // for levels above 0, which are reported together; one undo entry. Clears
  // the selection.
  void applyToSelection(int level);
  // Sets the level on every water cell of the rectangle as `set` does, one
  // undo entry per cell (column 0 skipped unless it holds show data), with
  // the refresh done once and the preview at column `c1`. Blocked cells are
  // refused quietly. Returns how many cells changed.
  int setOnRect(int r0, int c0, int r1, int c1, int level);

  // The level menu beside a water cell.
  struct LevelButton {
    std::string label;  // "5".."0", or "📋"
    int level = -1;     // -1 for the paste button
    bool isDimmed = false;
    std::string tooltip;
  };
  struct LevelMenu {
    bool isVisible = false;
    int row = -1;
    int col = -1;
    int x = 0;  // inside the scrolled grid area
    int y = 0;
    std::vector<LevelButton> buttons;
  };
  // 6 px right of the cell and 6 px above its top.
  static std::pair<int, int> posForCell(int col, int rowTopPx);
  const LevelMenu& ensureMenu(int row, int col, int rowTopPx);
  void hide();
  // A press on one of the menu's buttons.
  void pressMenuButton(const LevelButton& button);
  const LevelMenu& menu() const { return menu_; }

 private:
  void applyLevel(int row, int col, std::optional<int> level);
  void recorded(const std::string& description, const std::vector<CellPos>& cells, const std::function<void()>& apply);
  static std::string describe(int row, std::optional<int> level);

  State& state_;
  CommandCache& cache_;
  Dialogs& dialogs_;
  SpoutHelixExclusion& exclusion_;
  Hooks hooks_;
  LevelMenu menu_;
};

// Function row values.
// A Fireworks Sync value typed by the user: a whole number 0..255, or nothing.
std::optional<int> parseFireworksValue(const std::string& text);
bool setFireworksValue(Grid& grid, int col, std::optional<int> value);
// A click on a Reset Fountain cell; column 0 always keeps its mark.
bool toggleResetMark(State& state, CommandCache& cache, int col);

}  // namespace tival
