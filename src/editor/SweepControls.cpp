/*
 * Turns a press on a Speed, Direction or Distance cell into a pop-up list, and the picked entry
 * into one edit of the grid. openFor fills menu_; choose closes it and hands over to setValue or
 * to an audio analysis. An analysis goes through services.run in two steps: the first works on the
 * decoded song alone and leaves its answer in a shared result, the second edits the grid.
 * bpmToTempo and interpret share analysing_, so a second request is dropped while one is pending.
 */
#include "editor/SweepControls.h"

#include <cmath>
#include <exception>
#include <memory>

#include "ctl/CtlTables.h"
#include "ports/Dialogs.h"
#include "document/CellOps.h"
#include "editor/Editor.h"

namespace tival {
namespace {

// Keep in step with isSweepChildRow: a row known only there could be set from the list, but
// clearAtCol would miss it.
constexpr int SWEEP_CHILD_ROWS[3] = {rows::SPEED, rows::DIRECTION, rows::DISTANCE};

bool isSweepChildRow(int row) { return row == rows::SPEED || row == rows::DIRECTION || row == rows::DISTANCE; }

// The value's name as the list and the tooltips show it.
std::string valueName(int row, char value) {
  // An empty name means the row does not take the value; setValue relies on this to refuse it.
  if (row == rows::SPEED) return std::string(speedName(value).value_or(""));
  if (row == rows::DIRECTION) return value == 'T' ? "Together" : value == 'O' ? "Opposed" : "";
  if (row == rows::DISTANCE) return value == 'L' ? "Long" : value == 'S' ? "Short" : "";
  return {};
}

std::string undoLabel(int row, char value) {
  const char* what = row == rows::SPEED ? "Sweep Speed" : row == rows::DIRECTION ? "Sweep Direction" : "Sweep Distance";
  return what + std::string(BULLET) + valueName(row, value);
}

// Empties a sweep child cell; whether there was anything to empty.
bool clearChild(Grid& grid, int row, int col) {
  Cell& c = grid.at(row, col);
  const bool had = c.sweep != 0 || hasColor(c.shown) || hasColor(c.color);
  clearSweepValue(grid, row, col);
  c.shown = 0;
  c.color = 0;
  return had;
}

}  // namespace

SweepControls::SweepControls(Editor& editor) : editor_(editor), state_(editor.state()) {}

bool SweepControls::isChildCell(int row, int col) const {
  return isSweepChildRow(row) && state_.gridEls.contains(row, col);
}

bool SweepControls::isParentCell(int row, int col) const {
  return row == rows::SWEEP_CONTROLS && state_.gridEls.contains(row, col);
}

std::vector<SweepMenuItem> SweepControls::menuItems(int row) {
  std::vector<SweepMenuItem> items;
  if (row == rows::SPEED) {
    for (char v = '0'; v <= '7'; ++v) items.push_back({std::string(1, v) + " - " + valueName(row, v), v});
    items.push_back({"BPM To Tempo", 0, SweepMenuItem::Action::BpmToTempo});
  } else if (row == rows::DIRECTION) {
    items = {{"Together", 'T'}, {"Opposed", 'O'}};
  } else if (row == rows::DISTANCE) {
    items = {{"Long", 'L'}, {"Short", 'S'}};
  }
  return items;
}

void SweepControls::openFor(int row, int col) {
  close();
  if (!isChildCell(row, col)) return;
  const Selection& s = state_.selection;
  // A stretch counts only when both ends are on the Speed row in different columns. Whether the
  // pressed cell lies inside it is not asked.
  if (row == rows::SPEED && s.active && s.start.row == rows::SPEED && s.end.row == rows::SPEED &&
      s.start.col != s.end.col) {
    // A stretch of Speed cells: the vocal interpretation list.
    const int c0 = std::min(s.start.col, s.end.col), c1 = std::max(s.start.col, s.end.col);
    using A = SweepMenuItem::Action;
    menu_ = SweepMenu{row,
                      c1,
                      {{"\xF0\x9F\x8E\xB5 Pitch Inflection", 0, A::PitchInflection, "Match vocal pitch changes"},
                       {"\xE2\x9A\xA1 RMS Energy", 0, A::RmsEnergy, "Match vocal volume dynamics"},
                       {"Cancel", 0, A::Cancel, {}}},
                      "Interpret " + std::to_string(c1 - c0 + 1) + " columns",
                      c0};
  } else {
    menu_ = SweepMenu{row, col, menuItems(row), {}, -1};
  }
  editor_.host().showSweepMenu(*menu_);
}

void SweepControls::close() {
  if (!menu_) return;
  menu_.reset();
  editor_.host().hideSweepMenu();
}

bool SweepControls::choose(int index) {
  if (!menu_ || index < 0 || index >= static_cast<int>(menu_->items.size())) return false;
  // close() empties menu_, so the item must come from a copy.
  const SweepMenu menu = *menu_;
  const SweepMenuItem& item = menu.items[static_cast<std::size_t>(index)];
  close();
  switch (item.action) {
    // Only this case can report a refusal; the audio entries return true even when they end in a
    // message.
    case SweepMenuItem::Action::Value: return setValue(menu.row, menu.col, item.value);
    case SweepMenuItem::Action::BpmToTempo: bpmToTempo(menu.col); return true;
    case SweepMenuItem::Action::PitchInflection: interpret(menu.c0, menu.col, Interpretation::Pitch); return true;
    case SweepMenuItem::Action::RmsEnergy: interpret(menu.c0, menu.col, Interpretation::Rms); return true;
    case SweepMenuItem::Action::Cancel: return true;
  }
  return false;
}

bool SweepControls::setValue(int row, int col, char value) {
  if (!isChildCell(row, col) || valueName(row, value).empty()) return false;
  // The cell is touched for the undo entry before it is written. A write that setSweepValue turns
  // down leaves without commit or preview.
  EditTransaction tx = editor_.begin(EditKind::Sweep, undoLabel(row, value));
  tx.touch(row, col);
  if (!setSweepValue(state_.gridEls, row, col, value)) return false;
  tx.previewAt(col);
  tx.commit();
  return true;
}

void SweepControls::clearChildCell(int row, int col) {
  if (!isChildCell(row, col)) return;
  EditTransaction tx = editor_.begin(EditKind::Sweep, "Clear Sweep Control");
  tx.touch(row, col);
  if (!clearChild(state_.gridEls, row, col)) return;
  tx.previewAt(col);
  tx.commit();
}

void SweepControls::clearAtCol(int col) {
  if (!isParentCell(rows::SWEEP_CONTROLS, col)) return;
  Grid& grid = state_.gridEls;
  bool any = false;
  // Looked up before an edit is begun, so a column without values makes no undo entry.
  for (int row : SWEEP_CHILD_ROWS) any |= grid.at(row, col).sweep != 0;
  if (!any) {
    // Nothing to undo, but a stale summary still goes.
    updateParent(col);
    editor_.host().looksChanged();
    return;
  }
  EditTransaction tx = editor_.begin(EditKind::Sweep, "Clear Sweep Controls");
  for (int row : SWEEP_CHILD_ROWS) tx.touch(row, col);
  for (int row : SWEEP_CHILD_ROWS) clearChild(grid, row, col);
  tx.previewAt(col);
  tx.commit();
}

void SweepControls::updateParent(int col) {
  updateSweepSummary(state_.gridEls, col);
  refreshSweepingIndicator(state_);
}

void SweepControls::alert(const std::string& message) { editor_.dialogs().customAlert(message); }

void SweepControls::bpmToTempo(int col) {
  if (analysing_ || !isChildCell(rows::SPEED, col)) return;
  const AnalysisServices& services = editor_.analysis();
  const double t = services.songTime ? services.songTime() : 0.0;
  // The measurement needs 2 s of song: with 10 s in all, a position of 8.0 still passes and 8.5 is
  // refused.
  if (t + 2 > state_.durationSec) {
    alert(BPM_TOO_LATE_MESSAGE);
    return;
  }
  const auto song = services.decodedSong();
  if (!song) {
    alert(BPM_FAILED_MESSAGE);
    return;
  }
  // Raised only after the early returns and before run, since the second step is what lowers it.
  analysing_ = true;
  auto bpm = std::make_shared<std::optional<double>>();
  services.run([song, t, bpm] {
    // An exception becomes an empty result, so the second step can still lower analysing_ and tell
    // the user. The song must have at least one channel here.
    try {
      *bpm = measureBpmAt(song->channels.front(), song->sampleRate, t);
    } catch (const std::exception&) {
      bpm->reset();
    }
  }, [this, col, bpm] {
    analysing_ = false;
    if (!*bpm || !std::isfinite(**bpm)) {
      alert(BPM_FAILED_MESSAGE);
      return;
    }
    if (**bpm <= 0) {
      alert(BPM_ZERO_MESSAGE);
      return;
    }
    const char value = tempoForBpm(**bpm);
    // Only the text is rounded, 119.6 showing as 120 BPM; the tempo is picked from the exact
    // value.
    const std::string tip = valueName(rows::SPEED, value) + " (" + std::to_string(std::lround(**bpm)) + " BPM)";
    if (!isChildCell(rows::SPEED, col)) return;  // the grid changed meanwhile
    EditTransaction tx = editor_.begin(EditKind::Sweep, "Sweep Speed" + std::string(BULLET) + tip);
    tx.touch(rows::SPEED, col);
    if (!setSweepValue(state_.gridEls, rows::SPEED, col, value)) return;
    // Set after the value, so that the measured BPM replaces the tooltip that came with it.
    state_.gridEls.setTooltip(rows::SPEED, col, tip);
    tx.previewAt(col);
    tx.commit();
  });
}

void SweepControls::interpret(int c0, int c1, Interpretation how) {
  if (analysing_ || c0 < 0 || c1 < c0) return;
  const AnalysisServices& services = editor_.analysis();
  const auto song = services.decodedSong();
  if (!song) {
    alert(NO_AUDIO_MESSAGE);
    return;
  }
  // A column is 0.1 s. In a song of 12.5 s, column 130 starts at 13 s and is refused, while 120 to
  // 140 is accepted because only the first column is tested.
  if (c0 * 0.1 >= song->durationSec()) {
    alert(BEYOND_AUDIO_MESSAGE);
    return;
  }
  analysing_ = true;
  struct Result {
    std::vector<SpeedWrite> writes;
    std::optional<std::string> error;
  };
  auto result = std::make_shared<Result>();
  services.run([song, c0, c1, how, result] {
    try {
      // The speeds are worked out for the stretch, smoothed, and then tied to columns counted from
      // c0. If a step throws, writes stays empty and error is set.
      result->writes = speedWrites(c0, smoothSpeeds(interpretSegments(*song, c0, c1, how)));
    } catch (const std::exception& e) {
      result->error = e.what();
    }
  }, [this, c0, c1, how, result] {
    analysing_ = false;
    if (result->error) {
      alert("Error analyzing audio: " + *result->error);
      return;
    }
    // Every written cell is one change of a single edit with one preview.
    EditTransaction tx = editor_.begin(EditKind::Sweep, how == Interpretation::Pitch ? "Sweep Speed" + std::string(BULLET) + "Pitch Inflection"
                                                                                    : "Sweep Speed" + std::string(BULLET) + "RMS Energy");
    int last = -1;
    for (const SpeedWrite& w : result->writes) {
      // The grid may have changed during the analysis, so each column is tested again.
      if (!isChildCell(rows::SPEED, w.col)) continue;
      tx.touch(rows::SPEED, w.col);
      // Speed 3 becomes '3'; this holds only for one-digit speeds.
      if (!setSweepValue(state_.gridEls, rows::SPEED, w.col, static_cast<char>('0' + w.speed))) continue;
      state_.gridEls.setTooltip(rows::SPEED, w.col, interpretationSpeedName(w.speed));
      last = w.col;
    }
    if (last >= 0) tx.previewAt(last);
    tx.commit();
    // Counts the requested columns, 8 to 12 as 5, also when some were skipped above.
    const int n = c1 - c0 + 1;
    alert(how == Interpretation::Pitch
              ? "Pitch interpretation complete!\nAnalyzed " + std::to_string(n) +
                    " columns and set speeds based on vocal pitch inflection."
              : "RMS energy interpretation complete!\nAnalyzed " + std::to_string(n) +
                    " columns and set speeds based on vocal volume dynamics.");
  });
}

}  // namespace tival
