/*
 * Replays the grid's commands around one column and reduces them to a current state, which goes to
 * the simulator as a single message. renderToColumn drives it: it gathers commands into a keyed
 * map, settles sweep and sticky waves on top, adds lighting, posts the result or starts a wave
 * preview, then refreshes the indicators and tells its listeners. While playing, commands
 * accumulate forward from the last reset; while editing, a bounded backward scan finds the nearest
 * ones. The water-row indicators instead run forward from cached checkpoints, which depend on the
 * generator's cache reporting the first changed column.
 */
#include "editor/ColumnPreview.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "page/MessageBus.h"
#include "audio/WaveAnimationAPI.h"
#include "ctl/CtlTables.h"
#include "document/State.h"
#include "ports/Scheduler.h"
#include "util/Log.h"

namespace tival {
namespace {

// Accepts three digits, a dash and three digits, such as 001-018. A light command with six hex
// digits is longer and fails, which is how the scans below tell the two apart.
bool isPlainCommand(const std::string& c) {
  return c.size() == 7 && c[3] == '-' && std::all_of(c.begin(), c.begin() + 3, ::isdigit) &&
         std::all_of(c.begin() + 4, c.end(), ::isdigit);
}

// Reads the leading three digits whatever follows, so it also works on light commands; -1 when
// they are not digits.
int codeOf(const std::string& c) { return c.size() >= 3 && std::all_of(c.begin(), c.begin() + 3, ::isdigit) ? std::stoi(c.substr(0, 3)) : -1; }
// The -1 for anything but a plain command lets callers skip light commands with one test.
int valueOf(const std::string& c) { return isPlainCommand(c) ? std::stoi(c.substr(4)) : -1; }

// Codes a previewed wave must not be cut into.
bool filteredDuringWave(const std::string& c) {
  const int code = codeOf(c);
  return code == 89 || code == 90 || (code >= 217 && code <= 232) || (code >= 249 && code <= 255);
}

// A value from onFrom to onTo switches the row on and off switches it off; other values of the
// same code leave the row as it was.
struct Activity {
  int row;
  int code;
  int onFrom, onTo, off;
};

// Built on the first call because the rows are looked up by label; each label used here must exist
// in the row catalogue, since the result is dereferenced directly.
const std::vector<Activity>& activityTable() {
  static const std::vector<Activity> table = [] {
    std::vector<Activity> t;
    auto add = [&](const char* label, int code, int from, int to, int off) {
      t.push_back({*getRowIndexByLabel(label), code, from, to, off});
    };
    // Rows may share a code and differ by value range: 007-018 switches Bazookas on and leaves
    // Spout alone, while 007-034 does the reverse.
    const std::pair<const char*, int> rings[] = {{"Ring 1", 1}, {"Ring 3", 3}, {"Ring 4", 4}, {"Ring 5", 5}};
    for (const auto& [name, code] : rings) {
      add((std::string(name) + " -> A").c_str(), code, 17, 21, 16);
      add((std::string(name) + " -> B").c_str(), code, 33, 37, 32);
    }
    add("Candelabra -> A", 8, 17, 21, 16);
    add("Candelabra -> B", 8, 33, 37, 32);
    add("Sweeps -> A", 6, 17, 21, 16);
    add("Sweeps -> B", 6, 33, 37, 32);
    add("Peacock", 10, 1, 5, 0);
    add("Helix", 11, 1, 5, 0);
    add("Spout", 7, 33, 37, 32);
    add("Doves", 13, 1, 5, 0);
    add("Bazookas", 7, 17, 21, 16);
    add("Curtain", 9, 17, 21, 16);
    return t;
  }();
  return table;
}

// Maps a row to its light code by its label, so renaming a row in the catalogue drops its light
// from the preview: -1 makes the caller skip it.
int previewLightCode(int row) {
  const std::string label = getRowLabel(row);
  for (int n = 1; n <= 7; ++n) {
    // Left sides take 301 to 307 and right sides 309 to 315; Module 3 gives 303 and 311.
    if (label == "Module " + std::to_string(n) + " - Left Side") return 300 + n;
    if (label == "Module " + std::to_string(n) + " - Right Side") return 308 + n;
  }
  for (int n = 1; n <= 6; ++n)
    if (label == "Light " + std::to_string(n)) return 535 + n;
  if (label == "Spout/Helix Left") return 542;
  if (label == "Spout/Helix Right") return 543;
  if (label == "Dove Left") return 544;
  if (label == "Dove Right") return 545;
  if (label == "Back Row") return 57;
  return -1;
}

bool holdsColour(const Cell& c) { return hasColor(c.color) || hasColor(c.shown); }
bool showsA(const Cell& c) { return c.mark == Mark::ChildrenActive; }

const char* speedLabel(char v) {
  static const char* names[] = {"Stop", "Largo", "Adagio", "Andante", "Moderato", "Allegretto", "Allegro", "Presto"};
  return (v >= '0' && v <= '7') ? names[v - '0'] : "\xE2\x80\x94";
}

}  // namespace

ColumnPreview::ColumnPreview(State& state, CTLGenerator& generator, MessageBus& bus, WaveAnimationAPI* waves,
                             Scheduler& scheduler)
    : state_(state), generator_(generator), bus_(bus), waves_(waves), scheduler_(scheduler) {}

// The timer's callback captures this, so it must not outlive the object.
ColumnPreview::~ColumnPreview() {
  if (waveStopTimer_) scheduler_.cancel(waveStopTimer_);
}

// Commands with the same key replace each other, so an off value must share the key of its on
// values: 001-018 and 001-016 both give 001-A, while 001-034 gives 001-B. The value ranges are
// tested before the sweep and valve codes. For the rest, editing keeps one command per code, but
// playing keeps each distinct command.
std::string ColumnPreview::fixtureKey(const std::string& command, bool playing) {
  const std::string code = command.substr(0, std::min<std::size_t>(3, command.size()));
  const int value = valueOf(command);
  if (value >= 16 && value <= 21) return code + "-A";
  if (value >= 32 && value <= 37) return code + "-B";
  if (code == "033") return "sweep-together";
  if (code == "034") return "sweep-opposing";
  const int n = codeOf(command);
  if (n >= 700 && n <= 749) return "wave-valve-" + code;
  return playing ? command : code;
}

// Ten columns make a second: column 725 gives 1:12.5.
std::string ColumnPreview::debugTimeText(int col) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%d.%d", col / 600, (col / 10) % 60, col % 10);
  return buf;
}

void ColumnPreview::renderToColumn(int T, bool skipWave) {
  const Grid& grid = state_.gridEls;
  if (grid.empty()) return;
  T = std::clamp(T, 0, grid.cols() - 1);
  const bool playing = state_.isPlaying;
  int startCol = 0;
  // Playback state is built from the latest reset at or before T, or from column 0 when there is
  // none.
  for (int c = T; c >= 0; --c)
    if (grid.at(rows::RESET_FOUNTAIN, c).mark == Mark::Reset) {
      startCol = c;
      break;
    }
  debugColumn_ = T;

  std::optional<WaveConfig> waveToStart;
  // Only a wave starting exactly at T is animated. A config that does not parse is logged and the
  // column is then sent like any other.
  if (!skipWave && grid.at(rows::WAVE, T).has(cellflags::WAVE_START)) {
    const CellExtras* e = grid.extras(rows::WAVE, T);
    if (e && e->waveConfig) {
      waveToStart = WaveConfig::parse(*e->waveConfig);
      if (!waveToStart) Log::error("Error parsing wave config: the wave start at column " + std::to_string(T));
    }
  }

  // One command per fixture, in first-stored order.
  std::vector<std::string> order;
  std::map<std::string, std::string> map;
  // With replace false the first command stored under a key stays; with true the latest wins but
  // keeps its original place in the order.
  auto store = [&](const std::string& key, const std::string& command, bool replace) {
    auto it = map.find(key);
    if (it == map.end()) {
      map.emplace(key, command);
      order.push_back(key);
    } else if (replace) {
      it->second = command;
    }
  };
  // Going forward, later commands must overwrite earlier ones.
  if (playing) {
    for (int c = startCol; c <= T; ++c)
      for (const std::string& cmd : generator_.generateColumnCommands(c)) store(fixtureKey(cmd, true), cmd, true);
  } else {
    // Going backward, the command nearest to T is met first and must be kept, hence no replacing.
    for (int c = T; c >= 0 && c >= T - EDIT_SCAN_LIMIT; --c)
      for (const std::string& cmd : generator_.generateColumnCommands(c)) {
        // Commands not of the plain form, such as colours, count only at T itself; earlier colours
        // come from generateEditLighting.
        if (!isPlainCommand(cmd) && c != T) continue;
        store(fixtureKey(cmd, false), cmd, false);
      }
  }

  // Sweep state: the most recent of each value, independently.
  std::optional<char> speed, dir, dist;
  // The three values may come from different columns: a speed set at 40 combines with a direction
  // set at 10.
  for (int c = T; c >= 0 && c >= T - EDIT_SCAN_LIMIT && !(speed && dir && dist); --c) {
    if (!speed && grid.at(rows::SPEED, c).sweep) speed = grid.at(rows::SPEED, c).sweep;
    if (!dir && grid.at(rows::DIRECTION, c).sweep) dir = grid.at(rows::DIRECTION, c).sweep;
    if (!dist && grid.at(rows::DISTANCE, c).sweep) dist = grid.at(rows::DISTANCE, c).sweep;
  }
  std::optional<std::string> sweep;
  // Speed 0 sends the stop command of the family the direction selects. If a value is missing,
  // both families are stopped below, overriding what the column scan stored.
  if (speed && dir && dist) {
    if (*speed == '0') sweep = *dir == 'O' ? "034-000" : "033-000";
    else if (*speed >= '1' && *speed <= '7') sweep = sweepCommand(*dir, SPEED_NAMES[*speed - '0'], *dist);
  }
  if (sweep) {
    store(sweep->rfind("034", 0) == 0 ? "sweep-opposing" : "sweep-together", *sweep, true);
  } else {
    store("sweep-together", "033-000", true);
    store("sweep-opposing", "034-000", true);
  }

  // Sticky waves while playing.
  bool stickyFound = false;
  if (playing) {
    // Walks back from T towards the last reset, collecting waves that still have an effect at T.
    for (int c = T; c >= 0; --c) {
      if (c < T && grid.at(rows::RESET_FOUNTAIN, c).mark == Mark::Reset) break;
      if (!grid.at(rows::WAVE, c).has(cellflags::WAVE_START)) continue;
      const CellExtras* e = grid.extras(rows::WAVE, c);
      if (!e || !e->waveConfig) continue;
      auto config = WaveConfig::parse(*e->waveConfig);
      if (!config) continue;
      const auto a1 = config->action1.action.value_or(""), a2 = config->action2.action.value_or("");
      // Without a stored end, the last column follows from the span: a start at 100 spanning 20
      // columns ends at 119.
      const int end = grid.wave(c).waveEnd >= 0 ? grid.wave(c).waveEnd : c + config->spanColumns() - 1;
      bool active = false, stop = false;
      // Three cases matter: a finished all-off hides every older wave; a wave still running counts
      // and also ends the walk; a finished hold or all-on counts but lets the walk go on, so older
      // holds add to it.
      if ((a1 == "all-off" || a2 == "all-off") && T > end) stop = true;
      else if (T <= end) active = stop = true;
      else if (a1 == "wave-hold" || a1 == "all-on" || a2 == "wave-hold" || a2 == "all-on") active = true;
      if (active) {
        stickyFound = true;
        // The whole command is the key here, so several waves can add their commands side by side
        // and only identical ones merge.
        for (const std::string& cmd : generator_.generateWaveCommands(*config, config->startCol)) store(cmd, cmd, true);
      }
      if (stop) break;
    }
  }

  std::vector<std::string> commands;
  for (const std::string& key : order) commands.push_back(map[key]);

  Json lighting = Json::array();
  for (const LightPreviewCommand& l : generateEditLighting(T))
    lighting.push_back({{"command", l.command}, {"hex", l.hex}, {"module", l.module}, {"row", l.row}, {"col", l.col}});

  // An empty command list would also suppress the lighting, but the sweep entry stored above keeps
  // the list filled, and the wave filter does not remove it.
  auto send = [&](const std::vector<std::string>& cmds, bool duringWavePreview, bool withPlayback) {
    if (cmds.empty()) return;
    Json data = Json::object();
    data["column"] = T;
    data["time"] = T / 10.0;
    data["commands"] = cmds;
    data["lightingCommands"] = lighting;
    data["duringWavePreview"] = duringWavePreview;
    data["resetLightsEnabled"] = true;
    if (withPlayback) data["isPlayback"] = playing;
    bus_.post({{"type", "ctl_commands"}, {"source", "audio"}, {"target", "water"}, {"data", data}});
  };

  if (waveToStart && waves_) {
    const auto a1 = waveToStart->action1.action.value_or(""), a2 = waveToStart->action2.action.value_or("");
    const bool sticky = a1 == "wave-hold" || a1 == "all-on" || a2 == "wave-hold" || a2 == "all-on";
    // A sticky wave gets a very long duration and no stop timer; otherwise a timer of 0 or less
    // becomes one second.
    const double duration = sticky ? STICKY_WAVE_SEC : (waveToStart->timer > 0 ? waveToStart->timer : 1.0);
    if (waves_->triggerWaveAnimation({waveToStart->action1, waveToStart->action2, duration, true})) {
      // An earlier preview's timer would otherwise stop the animation just started.
      if (waveStopTimer_) scheduler_.cancel(waveStopTimer_);
      waveStopTimer_ = 0;
      if (!sticky) {
        const double extra = (a1 == "wave" || a2 == "wave") ? WAVE_STOP_MARGIN_SEC : 0.0;
        // For a timer of 2 seconds and a "wave" action this is (2 + 3) * 1000 = 5000 ms. The
        // callback clears the id first, so a spent timer is not cancelled later.
        waveStopTimer_ = scheduler_.singleShot((duration + extra) * 1000, [this] {
          waveStopTimer_ = 0;
          waves_->stopWaveAnimation();
        });
      }
      std::vector<std::string> filtered;
      for (const std::string& c : commands)
        if (!filteredDuringWave(c)) filtered.push_back(c);
      send(filtered, true, false);
    }
  } else {
    send(commands, stickyFound || state_.lightHelperActive, true);
  }

  // All indicator state is updated before notify, so views that repaint from it see values for the
  // same column.
  updateWaterRowIndicators(commands, T);
  updateLightingIndicators(T);
  updateDebugDisplay(T);
  updateWaterLevelsDisplay(T);
  notify();
  if (rendered_) rendered_(T);
}

std::string ColumnPreview::backwardHex(int row, int col) const { return backwardColour(row, col).value_or("000000"); }

// Looks back to column 0 without a limit. An empty result means no colour was found, which family
// below must tell apart from a stored black; backwardHex merges the two.
std::optional<std::string> ColumnPreview::backwardColour(int row, int col) const {
  const Grid& grid = state_.gridEls;
  for (int c = std::min(col, grid.cols() - 1); c >= 0; --c) {
    const Cell& cell = grid.at(row, c);
    if (showsA(cell)) continue;
    if (hasColor(cell.color)) return formatColor(colorRgb(cell.color)).substr(1);
    if (hasColor(cell.shown)) return formatColor(colorRgb(cell.shown)).substr(1);
  }
  return std::nullopt;
}

std::vector<LightPreviewCommand> ColumnPreview::generateEditLighting(int C) const {
  std::vector<LightPreviewCommand> out;
  const Grid& grid = state_.gridEls;
  if (grid.empty()) return out;
  C = std::clamp(C, 0, grid.cols() - 1);
  auto add = [&](int row, const std::string& hex) {
    const int code = previewLightCode(row);
    if (code < 0) return;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d-", code);
    out.push_back({std::string(buf) + hex, hex, getRowLabel(row), row, C});
  };
  // A module head's colour, black included, goes out again once a side's
  // run is over, as the export writes it; the peacock lights fall back on
  // their own colour under a black head.
  auto family = [&](int parent, const std::vector<int>& children, bool blackHeadCounts) {
    // A head showing "A" hands over to its children, and a colour on the head at C covers them
    // all. Otherwise the head's last colour decides: if that was black, module sides go black,
    // while peacock lights show their own last colours.
    const Cell& p = grid.at(parent, C);
    if (showsA(p)) {
      for (int child : children) add(child, backwardHex(child, C));
      return;
    }
    const std::optional<std::string> parentColour = backwardColour(parent, C);
    const std::string parentHex = parentColour.value_or("000000");
    if (holdsColour(p)) {
      for (int child : children) add(child, parentHex);
      return;
    }
    const bool headWins = parentColour && (blackHeadCounts || parentHex != "000000");
    for (int child : children) add(child, headWins ? parentHex : backwardHex(child, C));
  };
  for (int n = 0; n < 7; ++n) {
    // Each module takes three consecutive rows: the head, then its two sides.
    const int head = rows::MODULE_1 + 3 * n;
    family(head, {head + 1, head + 2}, true);
  }
  family(rows::PEACOCK_LIGHTS, state_.peacockLightsRowIdx.children.empty()
                                   ? std::vector<int>{47, 48, 49, 50, 51, 52}
                                   : state_.peacockLightsRowIdx.children,
         false);
  for (int row : {rows::SPOUT_HELIX_LIGHTS + 1, rows::SPOUT_HELIX_LIGHTS + 2, rows::DOVE_LIGHTS + 1,
                  rows::DOVE_LIGHTS + 2, rows::BACK_ROW})
    add(row, backwardHex(row, C));
  return out;
}

// Applies a column on top of the bits passed in, so columns must be replayed in ascending order.
void ColumnPreview::applyActivity(int col, WaterRowBits& bits) {
  const auto& table = activityTable();
  for (const std::string& cmd : generator_.generateColumnCommands(col)) {
    const int code = codeOf(cmd), value = valueOf(cmd);
    if (value < 0) continue;
    for (const Activity& a : table) {
      if (a.code != code) continue;
      if (value >= a.onFrom && value <= a.onTo) bits.set(static_cast<std::size_t>(a.row));
      else if (value == a.off) bits.reset(static_cast<std::size_t>(a.row));
    }
  }
}

void ColumnPreview::updateWaterRowIndicators(const std::vector<std::string>&, int T) {
  waterActive_.fill(false);
  if (state_.isPlaying) return;  // never coloured during playback
  const int cols = state_.gridEls.cols();
  // A change at column 300 keeps 300 / 256 + 1 = 2 checkpoints, those before columns 0 and 256.
  // When the column count differs, the whole table is rebuilt instead.
  const std::optional<int> changedFrom = generator_.cache().takeChangedFrom();
  if (cols != checkpointGridCols_) {
    checkpointGridCols_ = cols;
    checkpoints_.assign(static_cast<std::size_t>(cols / CHECKPOINT_COLS + 1), WaterRowBits{});
    validCheckpoints_ = 1;  // nothing is active before column 0
  } else if (changedFrom) {
    // Checkpoint k holds the state before column k * CHECKPOINT_COLS, so it
    // survives a change at that column or later.
    validCheckpoints_ = std::min(validCheckpoints_, static_cast<std::size_t>(std::max(0, *changedFrom) / CHECKPOINT_COLS) + 1);
  }
  // Column T itself is not replayed: the indicators show what was running before it.
  const int end = std::min(T, cols);
  if (end <= 0) return;
  const std::size_t wanted = static_cast<std::size_t>(end / CHECKPOINT_COLS);
  // Extends the valid checkpoints one stretch at a time. For T = 600 checkpoint 2 is needed, and
  // the columns 512 to 599 are then replayed on a copy of it.
  while (validCheckpoints_ <= wanted) {
    WaterRowBits bits = checkpoints_[validCheckpoints_ - 1];
    const int from = static_cast<int>(validCheckpoints_ - 1) * CHECKPOINT_COLS;
    for (int c = from; c < from + CHECKPOINT_COLS; ++c) applyActivity(c, bits);
    checkpoints_[validCheckpoints_++] = bits;
  }
  WaterRowBits bits = checkpoints_[wanted];
  for (int c = static_cast<int>(wanted) * CHECKPOINT_COLS; c < end; ++c) applyActivity(c, bits);
  for (int r = 0; r < ROW_COUNT; ++r) waterActive_[static_cast<std::size_t>(r)] = bits.test(static_cast<std::size_t>(r));
}

void ColumnPreview::updateLightingIndicators(int T) {
  spoutHelixActive_ = doveActive_ = false;
  if (state_.isPlaying) return;
  const Grid& grid = state_.gridEls;
  auto decide = [&](int parent) {
    // The nearest coloured cell in the 500 columns before T decides, the head being looked at
    // before its children within a column; black means inactive.
    for (int c = std::min(T - 1, grid.cols() - 1); c >= std::max(0, T - 500); --c) {
      for (int row : {parent, parent + 1, parent + 2}) {
        const Cell& cell = grid.at(row, c);
        if (holdsColour(cell)) {
          const std::uint32_t rgb = hasColor(cell.color) ? colorRgb(cell.color) : colorRgb(cell.shown);
          return rgb != 0;
        }
      }
    }
    return false;
  };
  spoutHelixActive_ = decide(rows::SPOUT_HELIX_LIGHTS);
  doveActive_ = decide(rows::DOVE_LIGHTS);
}

// Without given commands it shows those generated at this column alone, not the accumulated state
// that was sent.
void ColumnPreview::updateDebugDisplay(int col, std::optional<std::vector<std::string>> commands) {
  debugColumn_ = col;
  const std::vector<std::string> cmds = commands ? *commands : generator_.generateColumnCommands(col);
  if (cmds.empty()) {
    debugCommands_ = "No CTL commands at this time";
    return;
  }
  debugCommands_.clear();
  for (const std::string& c : cmds) {
    if (!debugCommands_.empty()) debugCommands_ += ' ';
    debugCommands_ += c;
  }
}

ActiveWaterList ColumnPreview::updateWaterLevelsDisplay(int C) {
  ActiveWaterList list;
  const Grid& grid = state_.gridEls;
  if (grid.empty()) return activeWater_ = list;
  C = std::clamp(C, 0, grid.cols() - 1);
  for (int r = 0; r < ROW_COUNT; ++r) {
    if (!isWaterRow(r)) continue;
    int level = 0;
    // Takes the last level set at or before C, C included, so a row with a last level of 0 is left
    // out.
    for (int c = C; c >= 0; --c)
      if (grid.at(r, c).hasWater()) {
        level = grid.at(r, c).water();
        break;
      }
    if (level <= 0) continue;
    std::string label = getRowLabel(r);
    // Turns "Ring 1 -> A" into "Ring 1 (A)"; side[4] is the letter.
    for (const char* side : {" -> A", " -> B"})
      if (auto at = label.find(side); at != std::string::npos) label.replace(at, 5, std::string(" (") + side[4] + ")");
    std::string collapsed;
    for (char ch : label)
      if (!(ch == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += ch;
    const Cell& here = grid.at(r, C);
    list.lines.push_back({collapsed + " Level " + std::to_string(level), here.hasWater() && here.water() > 0});
  }
  if (!list.lines.empty()) {
    char speed = 0, dir = 0, dist = 0;
    // Searches back to column 0, unlike the limited sweep scan in renderToColumn, and shows a
    // placeholder for a value never set.
    for (int c = C; c >= 0 && !(speed && dir && dist); --c) {
      if (!speed) speed = grid.at(rows::SPEED, c).sweep;
      if (!dir) dir = grid.at(rows::DIRECTION, c).sweep;
      if (!dist) dist = grid.at(rows::DISTANCE, c).sweep;
    }
    if (speed || dir || dist) {
      const std::string none = "\xE2\x80\x94";
      list.sweepLine = std::string("Speed: ") + (speed ? speedLabel(speed) : none.c_str()) +
                       " | Dir: " + (dir == 'T' ? "Together" : dir == 'O' ? "Opposed" : none) +
                       " | Dist: " + (dist == 'S' ? "Short" : dist == 'L' ? "Long" : none);
    }
  }
  activeWater_ = list;
  return list;
}

}  // namespace tival
