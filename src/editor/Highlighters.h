#pragma once
#include <cstdint>
#include <functional>

namespace tival {

class Scheduler;
struct State;

// The hover looks of the grid while editing: the row under the pointer
// (tinted, or only its name for light rows that have parents or are green
// rows) and the column under it (a band over the whole grid and its WATER
// header cell outlined). Name and header outlines stay 3 s; tints and the
// band go 100 ms after the pointer leaves. Playback switches all of it off.
class Highlighters {
 public:
  static constexpr double THROTTLE_MS = 16;
  static constexpr double OUTLINE_MS = 3000;
  static constexpr double FADE_MS = 100;
  static constexpr double POLL_MS = 100;
  static constexpr double START_DELAY_MS = 100;

  struct Look {
    int tintRow = -1;
    bool tint = false;
    int nameRow = -1;
    int bandCol = -1;
    int headerCol = -1;
    bool operator==(const Look&) const = default;
  };

  Highlighters(State& state, Scheduler& scheduler, std::function<void(const Look&)> apply);
  ~Highlighters();

  // The pointer is over `row` (col -1 over the name and time columns).
  void hover(int row, int col);
  // The pointer left the rows.
  void leave();
  void clearHighlight();
  bool isEditMode() const;
  const Look& look() const { return look_; }

  // Whether hovering `row` tints the whole row (else only its name, or
  // nothing for category headers and the Sweep Controls head).
  static bool tintsRow(int row);
  static bool highlightsName(int row);

 private:
  void pollPlayState();
  void show();
  State& state_;
  Scheduler& scheduler_;
  std::function<void(const Look&)> apply_;
  Look look_;
  bool started_ = false;
  bool wasPlaying_ = false;
  double lastRowMs_ = -1e9;
  double lastColMs_ = -1e9;
  int lastRow_ = -1;
  std::uint64_t pollTimer_ = 0, startTimer_ = 0, nameTimer_ = 0, headerTimer_ = 0, fadeTimer_ = 0;
};

}  // namespace tival
