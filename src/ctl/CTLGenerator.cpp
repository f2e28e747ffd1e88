/*
 * Turns a show's grid into CTL text, one line for each column that has commands, opened by its
 * time. generateCTLFile walks the columns in order and gathers reset, wave, water, sweep and light
 * commands. Lights go through LightingPass: LightingTracker carries held colours forward and
 * LightChangeFilter drops what was already sent, so columns must be taken in ascending order.
 * generateColumnCommands and generateLightingCommands answer for a single column, the first from
 * the column's cells and a cache, the second by replaying the tracker from column 0. Static tables
 * link rows, light keys and command codes.
 */
#include "ctl/CTLGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "colour/ColorLib.h"
#include "ctl/CtlTables.h"
#include "util/Log.h"

namespace tival {
namespace {

// Light keys, in the order the lighting state lists them: module heads,
// the Peacock Lights head, module sides, green lights, peacock lights.
constexpr int MODULE_COUNT = 7;
constexpr int KEY_PEACOCK_PARENT = 7;
// Module 3 has its left side at 8 + 4 = 12 and its right at 13. Halving the distance from 8 leads
// back to 2, the key of its head; LightChangeFilter::note and LightingPass::column both rely on
// that arithmetic.
constexpr int KEY_FIRST_SIDE = 8;         // Module N left = 8 + 2(N-1), right = +1
constexpr int KEY_FIRST_GREEN = 22;       // Spout/Helix L/R, Dove L/R, Back Row
constexpr int KEY_FIRST_PEACOCK = 27;     // Peacock Light 1..6
// Keys run from 0 to 32 and index arrays of this size, so the filter's count has to agree with the
// layout above.
constexpr int KEY_COUNT = LightChangeFilter::KEY_COUNT;
constexpr int GREEN_ROWS[5] = {54, 55, 57, 58, rows::BACK_ROW};
constexpr int FIRST_PEACOCK_LIGHT_ROW = rows::PEACOCK_LIGHTS + 1;

// A module takes three rows: head, left, right. Module 3 sits at MODULE_1 + 6, with its sides at +
// 7 and + 8.
constexpr int moduleRow(int n) { return rows::MODULE_1 + 3 * (n - 1); }  // n = 1..7
constexpr int leftSideRow(int n) { return moduleRow(n) + 1; }
constexpr int rightSideRow(int n) { return moduleRow(n) + 2; }

struct LightKey {
  int row;
  int code;
  std::string name;
};

// Built once, at the first call. The position in the array is the key itself, so an entry cannot
// move without changing the constants above.
const std::array<LightKey, KEY_COUNT>& lightKeys() {
  static const std::array<LightKey, KEY_COUNT> keys = [] {
    std::array<LightKey, KEY_COUNT> k{};
    for (int n = 1; n <= MODULE_COUNT; ++n) {
      k[n - 1] = {moduleRow(n), MODULE_LIGHT_MAP[n], "Module " + std::to_string(n)};
      // The side codes are computed from the module number: module 3 gets 303 on the left and 311
      // on the right.
      k[KEY_FIRST_SIDE + 2 * (n - 1)] = {leftSideRow(n), 300 + n, getRowLabel(leftSideRow(n))};
      k[KEY_FIRST_SIDE + 2 * (n - 1) + 1] = {rightSideRow(n), 308 + n, getRowLabel(rightSideRow(n))};
    }
    k[KEY_PEACOCK_PARENT] = {rows::PEACOCK_LIGHTS, 27, "Peacock Lights"};
    // The five labels must have a colour code in the tables, because the lookup's result is
    // dereferenced without a test.
    for (int i = 0; i < 5; ++i)
      k[KEY_FIRST_GREEN + i] = {GREEN_ROWS[i], *lightColorCode(getRowLabel(GREEN_ROWS[i])),
                                getRowLabel(GREEN_ROWS[i])};
    for (int i = 0; i < 6; ++i)
      k[KEY_FIRST_PEACOCK + i] = {FIRST_PEACOCK_LIGHT_ROW + i, 536 + i,
                                  "Peacock Light " + std::to_string(i + 1)};
    return k;
  }();
  return keys;
}

// Row → light key, -1 for rows that are no light of their own.
const std::array<int, ROW_COUNT>& rowKeys() {
  // The inverse of lightKeys. Two keys on one row would leave just the later one here, so rows
  // must stay distinct.
  static const std::array<int, ROW_COUNT> map = [] {
    std::array<int, ROW_COUNT> m;
    m.fill(-1);
    for (int k = 0; k < KEY_COUNT; ++k) m[lightKeys()[k].row] = k;
    return m;
  }();
  return map;
}

// Per-row tables the hot loops read instead of looking labels up.
struct RowCodes {
  std::array<const WaterCommandEntry*, ROW_COUNT> water{};
  std::array<int, ROW_COUNT> lightCode{};     // -1: none
  std::array<int, ROW_COUNT> gradientCode{};  // -1: none
  std::array<int, ROW_COUNT> waveModule{};    // 0: none
};

const RowCodes& rowCodes() {
  // Filled at first use, so label lookups happen once per row. Readers have to test for the null,
  // -1 and 0 entries, which mark rows without such a code.
  static const RowCodes codes = [] {
    RowCodes c;
    for (int r = 0; r < ROW_COUNT; ++r) {
      const std::string label = getRowLabel(r);
      c.water[r] = isWaterRow(r) ? findWaterCommands(label) : nullptr;
      c.lightCode[r] = lightColorCode(label).value_or(-1);
      c.gradientCode[r] = gradientTimerCode(label).value_or(-1);
      c.waveModule[r] = waterRowWaveModule(label).value_or(0);
    }
    return c;
  }();
  return codes;
}

// Black and no colour both count as dark here, whereas hasColor alone accepts black as a colour
// that was set.
bool isNonBlack(PackedColor c) { return hasColor(c) && colorRgb(c) != 0; }

bool showsChildrenActive(const Cell& c) { return c.mark == Mark::ChildrenActive; }

GradientRole gradientRole(const Grid& grid, int row, int col) {
  const CellExtras* e = grid.extras(row, col);
  return e ? e->gradientRole : GradientRole::None;
}

// The Start cell does not count: the fade is written there, and the cells after it must not send
// colours of their own while it runs.
bool isGradientContinuation(const Grid& grid, int row, int col) {
  const GradientRole role = gradientRole(grid, row, col);
  return role == GradientRole::Middle || role == GradientRole::End;
}

// Level 0 sends the entry's off value; levels 1 to 5 count up from firstLevel, so with a
// firstLevel of 10, level 3 gives 12. A level outside 0 to 5 adds nothing.
void appendWaterCommand(const WaterCommandEntry& e, int level, std::vector<std::string>& out) {
  if (level < 0 || level > 5) return;
  out.push_back(numericCommand(e.code, level == 0 ? e.offValue : e.firstLevel + level - 1));
}

// Runs of spaces yield empty pieces, which are dropped, so no blank command reaches the output.
void appendSplitCommands(const std::string& text, std::vector<std::string>& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find(' ', pos);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > pos) out.emplace_back(text.substr(pos, stop - pos));
    pos = stop + 1;
  }
}

// Column 0 counts as a reset even without the mark, so a show begins from a known state.
bool isReset(const Grid& grid, int col) {
  return col == 0 || grid.at(rows::RESET_FOUNTAIN, col).has(cellflags::RESET_MARK);
}


// One light as the lighting state reports it.
struct LightValue {
  int key;
  std::uint32_t rgb;
  int col;
};

// The lighting state of consecutive columns, found in one forward pass: each
// light that persists (module heads, the Peacock Lights head, green lights,
// peacock lights) keeps its most recent colour as the pass moves on, so no
// column ever scans back through the ones before it.
class LightingTracker {
 public:
  // A lastCol_ of -1 means no colour was met yet; stateAt tests the colour with hasColor before it
  // reads the column.
  explicit LightingTracker(const Grid& grid) : grid_(grid) {
    last_.fill(0);
    lastCol_.fill(-1);
  }

  // Takes in column `col`; columns must come in order, starting at 0.
  void consume(int col) {
    // Module sides are absent from this method because they do not persist: stateAt reads them
    // straight from the current column.
    for (int n = 1; n <= MODULE_COUNT; ++n) remember(n - 1, col);
    // While the head merely shows that its children are active, its cell colour is not its own and
    // must not replace the remembered one.
    if (const Cell& p = grid_.at(rows::PEACOCK_LIGHTS, col); !showsChildrenActive(p))
      remember(KEY_PEACOCK_PARENT, col);
    for (int i = 0; i < 5; ++i) remember(KEY_FIRST_GREEN + i, col);
    for (int i = 0; i < 6; ++i) remember(KEY_FIRST_PEACOCK + i, col);
  }

  // The state at `col` (consumed last), in the reported order.
  void stateAt(int col, std::vector<LightValue>& out) const {
    out.clear();
    bool moduleHasEntry[MODULE_COUNT + 1] = {};
    for (int n = 1; n <= MODULE_COUNT; ++n) {
      // A lit side hides the module's head for this column only. With head 2 red since column 3
      // and its left side blue at column 5, column 5 reports key 10 blue, and column 6 reports key
      // 1 red again, with col 3.
      const bool sideActive = isNonBlack(grid_.at(leftSideRow(n), col).color) ||
                              isNonBlack(grid_.at(rightSideRow(n), col).color);
      if (sideActive || !hasColor(last_[n - 1])) continue;
      out.push_back({n - 1, colorRgb(last_[n - 1]), lastCol_[n - 1]});
      moduleHasEntry[n] = true;
    }
    // Keeps the entry's index because it may be removed at the end. Later entries are only
    // appended, so the index stays right.
    std::optional<size_t> peacockParent;
    if (!showsChildrenActive(grid_.at(rows::PEACOCK_LIGHTS, col)) && hasColor(last_[KEY_PEACOCK_PARENT])) {
      peacockParent = out.size();
      out.push_back({KEY_PEACOCK_PARENT, colorRgb(last_[KEY_PEACOCK_PARENT]), lastCol_[KEY_PEACOCK_PARENT]});
    }
    for (int n = 1; n <= MODULE_COUNT; ++n) {
      if (moduleHasEntry[n]) continue;
      for (int side = 0; side < 2; ++side) {
        const int row = side == 0 ? leftSideRow(n) : rightSideRow(n);
        const PackedColor c = grid_.at(row, col).color;
        if (isNonBlack(c)) out.push_back({KEY_FIRST_SIDE + 2 * (n - 1) + side, colorRgb(c), col});
      }
    }
    // Green lights are reported even when no colour was ever set: they then appear as black, dated
    // to the current column.
    for (int i = 0; i < 5; ++i) {
      const int k = KEY_FIRST_GREEN + i;
      out.push_back({k, hasColor(last_[k]) ? colorRgb(last_[k]) : 0u, hasColor(last_[k]) ? lastCol_[k] : col});
    }
    bool anyPeacockLightOn = false;
    for (int i = 0; i < 6; ++i) {
      const int k = KEY_FIRST_PEACOCK + i;
      if (!hasColor(last_[k])) continue;
      out.push_back({k, colorRgb(last_[k]), lastCol_[k]});
      anyPeacockLightOn |= colorRgb(last_[k]) != 0;
    }
    // One peacock light that is not black overrules the head, so its entry goes. Lights that are
    // all black leave the head in place.
    if (anyPeacockLightOn && peacockParent) out.erase(out.begin() + static_cast<long>(*peacockParent));
  }

 private:
  void remember(int key, int col) {
    const PackedColor c = grid_.at(lightKeys()[key].row, col).color;
    if (hasColor(c)) {
      last_[key] = c;
      lastCol_[key] = col;
    }
  }

  const Grid& grid_;
  std::array<PackedColor, KEY_COUNT> last_;
  std::array<int, KEY_COUNT> lastCol_;
};

// The most recent sweep values, carried forward column by column.
struct SweepTracker {
  // Zero means no value so far. A cell without a sweep value leaves the carried one alone.
  char speed = 0, direction = 0, distance = 0;
  void consume(const Grid& grid, int col) {
    if (char v = grid.at(rows::SPEED, col).sweep) speed = v;
    if (char v = grid.at(rows::DIRECTION, col).sweep) direction = v;
    if (char v = grid.at(rows::DISTANCE, col).sweep) distance = v;
  }
};

}  // namespace

// Returns whether the colour has to be written, and records it if so. Call it only for a colour
// that will really go out, or later columns will take it as sent.
bool LightChangeFilter::take(int key, std::uint32_t rgb) {
  auto& last = sent_[static_cast<std::size_t>(key)];
  if (last && *last == rgb) return false;
  // Under Skip, a light's first black is neither written nor recorded, so the light still counts
  // as unsent afterwards.
  if (!last && rgb == 0 && firstBlack_ == FirstBlack::Skip) return false;
  note(key, rgb);
  return true;
}

// Writing a side makes the head's last colour unreliable. Key 13 gives (13 - 8) / 2 = 2, the head
// of module 3. Its slot gets a value above any 24-bit colour, so the head's next colour goes out
// even if it is the old one or black.
void LightChangeFilter::note(int key, std::uint32_t rgb) {
  sent_[static_cast<std::size_t>(key)] = rgb;
  // Forget what went out for the side's module: no colour matches that.
  if (key >= KEY_FIRST_SIDE && key < KEY_FIRST_GREEN) sent_[static_cast<std::size_t>((key - KEY_FIRST_SIDE) / 2)] = 0xFFFFFFFFu;
}

CTLGenerator::CTLGenerator(const Show& show, CommandCache& cache, WaveConfigCache& waveConfigs,
                           const Session* session)
    : state_(show), session_(session), cache_(cache), waveConfigs_(waveConfigs) {}

CTLGenerator::~CTLGenerator() = default;

// A column is a tenth of a second, 600 to the minute. Column 754 leaves 154 after one minute and
// becomes "01:15.4". Negative columns read as 0.
std::string CTLGenerator::ctlTimeText(long long col) {
  if (col < 0) col = 0;
  const long long minutes = col / 600;
  const long long rest = col % 600;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld.%lld", minutes, rest / 10, rest % 10);
  return buf;
}

std::string CTLGenerator::ctlFileName(const std::string& songName) {
  return (songName.empty() ? std::string("sequence") : songName) + ".ctl";
}

std::vector<std::string> CTLGenerator::generateWaveCommands(const WaveConfig& config, int col) const {
  std::vector<std::string> out;
  appendWaveCommands(config, col, out);
  return out;
}

// Timers come first, then the commands of each action. An action without a usable value, or a
// target without a code, is passed over without stopping the rest.
void CTLGenerator::appendWaveCommands(const WaveConfig& config, int col,
                                      std::vector<std::string>& out) const {
  const WaveAction* actions[2] = {&config.action1, &config.action2};
  // Timers that do not fit are clamped or left out; `check` lists them
  // (WaveConfig::exportNotes).
  if (config.exportsDurationTimer()) {
    const bool isPlainWave = config.action1.action == "wave" || config.action2.action == "wave";
    // One plain "wave" among the two actions adds 100 hundredths, a full second: a timer of 250 is
    // written as 350.
    out.push_back(numericCommand(WAVE_DURATION_TIMER_CODE, timerHundredths(config.timer) + (isPlainWave ? 100 : 0)));
  }
  for (const WaveAction* a : actions)
    if (a->pulsate > 0) out.push_back(numericCommand(PULSATE_TIMER_CODE, timerHundredths(a->pulsate)));
  for (const WaveAction* a : actions) {
    if (!a->takesPart() || !a->action) continue;
    // An "all-off" closes the valves once, where the wave starts; the other
    // cells of the stretch carry the same record but must not repeat it.
    if (*a->action == "all-off" && col != config.startCol) continue;
    // A pulsate time above zero changes the value looked up for the action, besides sending the
    // timer above.
    const auto value = waveActionValue(*a->action, a->direction.value_or(""), a->pulsate > 0);
    if (!value) continue;
    for (const std::string& module : a->individual)
      if (auto code = waveTargetCode(module)) out.push_back(numericCommand(*code, *value));
    if (a->group)
      if (auto code = waveTargetCode(*a->group)) out.push_back(numericCommand(*code, *value));
  }
}

// Returns null when neither the cell nor its start cell has a record. The pointer is borrowed from
// waveConfigs_, and the caller must not delete it.
const WaveConfig* CTLGenerator::waveConfigAt(int col) {
  const Grid& grid = state_.gridEls;
  const CellExtras* e = grid.extras(rows::WAVE, col);
  if ((!e || !e->waveConfig) && grid.at(rows::WAVE, col).has(cellflags::WAVE_MARKED)) {
    // Every cell of a stretch carries the record; fall back on the start cell.
    const int start = grid.wave(col).waveStart;
    // The start column comes from stored data, so it is checked against the grid before use.
    if (start >= 0 && start < grid.cols()) e = grid.extras(rows::WAVE, start);
  }
  if (!e || !e->waveConfig) return nullptr;
  return waveConfigs_.get(*e->waveConfig).get();
}

// ---- the export's lights, column after column ---------------------------------

namespace {

// A fade that runs past the show's end (a file made for a longer song) is
// cut at the last column, ending on the colour it has reached there, so the
// show looks the same up to its end.
LightOutput clippedFade(int key, int code, std::uint32_t from, std::uint32_t to, int count, int start, int cols) {
  // With 100 columns, a fade of 11 steps from column 95 keeps 5 and ends at 4/10 of the blend. A
  // count of 1 always fits when start lies inside the grid, so the division by count - 1 is not
  // reached with zero.
  const int clipped = std::min(count, cols - start);
  const std::uint32_t last = clipped == count ? to : ColorLib::blendRgb(from, to, (clipped - 1) / double(count - 1));
  return {key, code, from, clipped, last, start};
}

}  // namespace

// Holds the grid by reference, so the grid must outlive the pass. `state` is a buffer reused from
// column to column.
struct LightingPass::Impl {
  Impl(const Grid& g, LightChangeFilter::FirstBlack firstBlack) : grid(g), tracker(g), changes(firstBlack) {}
  const Grid& grid;
  LightingTracker tracker;
  LightChangeFilter changes;
  int next = 0;  // the next column to take in
  std::vector<LightValue> state;
};

LightingPass::LightingPass(const Grid& grid, LightChangeFilter::FirstBlack firstBlack)
    : impl_(std::make_unique<Impl>(grid, firstBlack)) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs the full type.
LightingPass::~LightingPass() = default;

const std::string& LightingPass::lightName(int key) { return lightKeys()[static_cast<std::size_t>(key)].name; }

// Feeds the tracker without touching the filter, so colours held from skipped columns still count
// as unsent. It only moves forward; a smaller column changes nothing.
void LightingPass::skipTo(int col) {
  for (; impl_->next < col && impl_->next < impl_->grid.cols(); ++impl_->next) impl_->tracker.consume(impl_->next);
}

// Reads only the grid, leaving tracker and filter as they were. The fades returned begin before
// `col`; their start column tells how far along they are.
std::vector<LightOutput> LightingPass::fadesRunningAt(int col) const {
  std::vector<LightOutput> out;
  const Grid& grid = impl_->grid;
  const auto& keyOfRow = rowKeys();
  for (int r = 0; r < ROW_COUNT; ++r) {
    if (keyOfRow[r] < 0 || !isGradientContinuation(grid, r, col)) continue;
    // Walks back to the Start cell. If none is found it stops at column 0, and the gradient test
    // below decides.
    int start = col;
    while (start > 0 && gradientRole(grid, r, start) != GradientRole::Start) --start;
    const CellExtras* e = grid.extras(r, start);
    // A fade from column 10 with count 5 covers 10 to 14, so at column 15 it no longer runs.
    if (!e || !e->gradient || start + e->gradient->count <= col) continue;
    const auto from = ColorLib::parseRgb(e->gradient->startColor), to = ColorLib::parseRgb(e->gradient->endColor);
    const int code = rowCodes().lightCode[r];
    if (!from || !to || code < 0 || rowCodes().gradientCode[r] < 0) continue;
    out.push_back(clippedFade(keyOfRow[r], code, *from, *to, e->gradient->count, start, grid.cols()));
  }
  return out;
}

void LightingPass::column(int c, std::vector<LightOutput>& out) {
  out.clear();
  Impl& p = *impl_;
  const Grid& grid = p.grid;
  // Catches up on columns not yet taken in, then takes in `c` once. Asking for an earlier column
  // would mix its cells with colours from later ones.
  skipTo(c);
  if (p.next == c && c < grid.cols()) p.tracker.consume(p.next++);
  const RowCodes& codes = rowCodes();
  const auto& keys = lightKeys();
  const auto& keyOfRow = rowKeys();
  if (c == 0) {
    // The show starts from every module black; these count as written.
    for (int n = 1; n <= MODULE_COUNT; ++n) {
      out.push_back({n - 1, MODULE_LIGHT_MAP[n], 0u});
      p.changes.note(n - 1, 0u);
    }
    // Other colours in column 0 are not sent here. The tracker holds them, so a module head red in
    // column 0 goes out red at column 1.
    return;
  }
  // Marks lights that a fade starting in this column already covers, so the plain colours below do
  // not write them again.
  std::array<bool, KEY_COUNT> handled{};
  for (int r = 0; r < ROW_COUNT; ++r) {
    if (!grid.at(r, c).has(cellflags::HAS_EXTRAS)) continue;
    const CellExtras* e = grid.extras(r, c);
    if (!e || !e->gradient || e->gradient->count <= 0) continue;
    const auto startRgb = ColorLib::parseRgb(e->gradient->startColor);
    const auto endRgb = ColorLib::parseRgb(e->gradient->endColor);
    if (!startRgb || !endRgb) continue;
    if (codes.lightCode[r] < 0 || codes.gradientCode[r] < 0) {
      Log::warn("\xE2\x9A\xA0\xEF\xB8\x8F CTL Gradient: no code mapping for row \"" + getRowLabel(r) +
                "\" \xE2\x80\x94 skipping gradient");
      continue;
    }
    const LightOutput fade = clippedFade(keyOfRow[r], codes.lightCode[r], *startRgb, *endRgb,
                                         e->gradient->count, c, grid.cols());
    out.push_back(fade);
    // A row can have codes but no key; its fade still goes out, but nothing is recorded for it.
    if (fade.key >= 0) {
      // The end colour counts as sent, so a light that simply holds it after the fade is not
      // written again.
      p.changes.note(fade.key, fade.fadeTo);
      handled[fade.key] = true;
    }
    // Picks head rows only. A fade on the head covers both sides, so their own colours must stay
    // out of this column.
    if (r >= moduleRow(1) && r <= moduleRow(MODULE_COUNT) && (r - rows::MODULE_1) % 3 == 0) {
      const int n = (r - rows::MODULE_1) / 3 + 1;
      handled[KEY_FIRST_SIDE + 2 * (n - 1)] = true;
      handled[KEY_FIRST_SIDE + 2 * (n - 1) + 1] = true;
    }
  }

  p.tracker.stateAt(c, p.state);
  for (const LightValue& v : p.state) {
    if (handled[v.key]) continue;
    const int row = keys[v.key].row;
    if (isGradientContinuation(grid, row, c)) continue;
    // A fade still running on the module's head also keeps its sides quiet.
    if (v.key >= KEY_FIRST_SIDE && v.key < KEY_FIRST_GREEN) {
      const int n = (v.key - KEY_FIRST_SIDE) / 2 + 1;
      if (isGradientContinuation(grid, moduleRow(n), c)) continue;
    }
    // The filter comes last, so lights skipped above are not recorded as sent.
    if (p.changes.take(v.key, v.rgb)) out.push_back({v.key, keys[v.key].code, v.rgb});
  }
}

std::string CTLGenerator::generateCTLFile() {
  // Drops the stored column commands, so the next generateColumnCommands call builds them afresh
  // from the grid.
  cache_.invalidateAll();
  const Grid& grid = state_.gridEls;
  const RowCodes& codes = rowCodes();

  std::string text = std::string(CTL_HEADER_PREFIX) + PROGRAM_VERSION + "\n";
  LightingPass lights(grid, LightChangeFilter::FirstBlack::Skip);
  SweepTracker sweeps;
  std::vector<std::string> cmds;
  std::vector<LightOutput> lightOut;
  cmds.reserve(64);

  for (int c = 0; c < grid.cols(); ++c) {
    cmds.clear();
    // Must run before the sweep command is built, since that command combines this column's values
    // with those carried from earlier ones.
    sweeps.consume(grid, c);

    if (isReset(grid, c)) {
      cmds.emplace_back(RESET_COMMAND);
      cmds.emplace_back(ALL_WAVES_OFF_COMMAND);
    }

    const Cell& waveCell = grid.at(rows::WAVE, c);
    if (waveCell.has(cellflags::HAS_EXTRAS)) {
      const CellExtras* e = grid.extras(rows::WAVE, c);
      // Only the start cell sends the wave's record. Other cells send their ready-made text, if
      // they have some.
      if (waveCell.has(cellflags::WAVE_START) && e && e->waveConfig) {
        if (auto cfg = waveConfigs_.get(*e->waveConfig)) appendWaveCommands(*cfg, c, cmds);
      } else if (e && !e->waveCtl.empty()) {
        appendSplitCommands(e->waveCtl, cmds);
      }
    }

    for (int r = rows::FIRST_WATER; r <= rows::CURTAIN; ++r) {
      const Cell& cell = grid.at(r, c);
      if (codes.water[r] && cell.hasWater()) appendWaterCommand(*codes.water[r], cell.water(), cmds);
    }

    // Only a column that sets a sweep value writes the command, but with all three values: speed
    // set at column 4 is repeated when direction changes at column 9.
    if (grid.at(rows::SPEED, c).sweep || grid.at(rows::DIRECTION, c).sweep ||
        grid.at(rows::DISTANCE, c).sweep) {
      if (auto cmd = sweepStateCommand(sweeps.speed, sweeps.direction, sweeps.distance)) cmds.push_back(*cmd);
    }

    // Runs for each column, even one that ends up without a line; a fade starting in a column
    // passed over would be lost.
    lights.column(c, lightOut);
    for (const LightOutput& l : lightOut) {
      cmds.push_back(colorCommand(l.code, l.rgb));
      // A fade is three commands in a row: start colour, step count on the light's fade code, then
      // end colour.
      if (l.fadeSteps > 0) {
        cmds.push_back(numericCommand(l.code + LIGHT_FADE_CODE_OFFSET, l.fadeSteps));
        cmds.push_back(colorCommand(l.code, l.fadeTo));
      }
    }

    if (cmds.empty()) continue;
    text += ctlTimeText(c);
    for (const std::string& cmd : cmds) {
      text += ' ';
      text += cmd;
    }
    text += '\n';
  }
  return text;
}

// Replays the columns from 0 to `col` on a fresh tracker, so the cost grows with `col`. A column
// outside the grid gives an empty list.
std::vector<LightingStateEntry> CTLGenerator::generateLightingCommands(int col) {
  std::vector<LightingStateEntry> result;
  const Grid& grid = state_.gridEls;
  if (col < 0 || col >= grid.cols()) return result;
  LightingTracker tracker(grid);
  for (int c = 0; c <= col; ++c) tracker.consume(c);
  std::vector<LightValue> values;
  tracker.stateAt(col, values);
  const auto& keys = lightKeys();
  result.reserve(values.size());
  for (const LightValue& v : values) {
    LightingStateEntry e;
    e.command = colorCommand(keys[v.key].code, v.rgb);
    // Drops the first four characters of the command to leave the colour, so it depends on the
    // length of colorCommand's prefix.
    e.hex = e.command.substr(4);
    e.module = keys[v.key].name;
    e.row = keys[v.key].row;
    // The column where the colour was set, which for a held light can lie well before the one
    // asked for.
    e.col = v.col;
    e.key = v.key;
    e.rgb = v.rgb;
    result.push_back(std::move(e));
  }
  return result;
}

// Unlike the file export, this neither carries colours forward nor drops repeats, and it leaves
// out sweep commands and fade timers. A column outside the grid returns empty and is not cached.
std::vector<std::string> CTLGenerator::generateColumnCommands(int col) {
  if (const auto* cached = cache_.get(col)) return *cached;
  std::vector<std::string> cmds;
  const Grid& grid = state_.gridEls;
  if (col < 0 || col >= grid.cols()) return cmds;
  const RowCodes& codes = rowCodes();

  if (isReset(grid, col)) {
    cmds.emplace_back(RESET_COMMAND);
    cmds.emplace_back(ALL_WAVES_OFF_COMMAND);
  }

  const Cell& waveCell = grid.at(rows::WAVE, col);
  // Looked up for any cell of the stretch, not just its start, because an "all-off" affects the
  // water in each of its columns.
  const WaveConfig* span = waveCell.has(cellflags::WAVE_MARKED) ? waveConfigAt(col) : nullptr;
  if (waveCell.has(cellflags::WAVE_START)) {
    if (span) appendWaveCommands(*span, col, cmds);
    else Log::warn("\xE2\x9A\xA0\xEF\xB8\x8F Wave marker at col " + std::to_string(col) + " missing required data:");
  } else if (const CellExtras* e = grid.extras(rows::WAVE, col); e && !e->waveCtl.empty()) {
    appendSplitCommands(e->waveCtl, cmds);
  }

  // A running "all-off" wave keeps the water of the modules it closes silent.
  const WaveAction* allOff = nullptr;
  if (span) {
    if (span->action1.action == "all-off") allOff = &span->action1;
    else if (span->action2.action == "all-off") allOff = &span->action2;
  }
  for (int r = rows::FIRST_WATER; r <= rows::CURTAIN; ++r) {
    const Cell& cell = grid.at(r, col);
    if (!codes.water[r] || !cell.hasWater()) continue;
    // Only rows tied to a wave module can be silenced; other water rows are written as usual.
    if (allOff && codes.waveModule[r] > 0) {
      const int module = codes.waveModule[r];
      const std::string moduleText = std::to_string(module);
      const bool targeted =
          std::find(allOff->individual.begin(), allOff->individual.end(), moduleText) != allOff->individual.end() ||
          (allOff->group && waveGroupCoversRow(*allOff->group, module, codes.water[r]->label));
      if (targeted) continue;
    }
    appendWaterCommand(*codes.water[r], cell.water(), cmds);
  }

  // Relies on rows being visited in ascending order: the head comes before its sides and, once
  // written, blocks them. Sides speak for themselves only when the head wrote nothing.
  bool sideHandled[MODULE_COUNT + 1][2] = {};
  for (int r = 0; r < ROW_COUNT; ++r) {
    const Cell& cell = grid.at(r, col);
    if (!hasColor(cell.color) || isGradientContinuation(grid, r, col)) continue;
    const int rgb = static_cast<int>(colorRgb(cell.color));
    const RowSpec& info = rowSpec(r);
    if (info.kind == RowKind::LightGroup && r >= moduleRow(1) && r <= moduleRow(MODULE_COUNT)) {
      const int n = (r - rows::MODULE_1) / 3 + 1;
      if (showsChildrenActive(cell)) {
        for (int side = 0; side < 2; ++side) {
          const Cell& s = grid.at(r + 1 + side, col);
          // A side without its own colour falls back on the shown one, then on black, so both
          // sides get a command.
          const std::uint32_t sideRgb = hasColor(s.color) ? colorRgb(s.color) : hasColor(s.shown) ? colorRgb(s.shown) : 0;
          cmds.push_back(colorCommand(codes.lightCode[r + 1 + side], sideRgb));
        }
      } else {
        cmds.push_back(colorCommand(codes.lightCode[r], static_cast<std::uint32_t>(rgb)));
      }
      sideHandled[n][0] = sideHandled[n][1] = true;
      continue;
    }
    if (info.kind == RowKind::LightChild && info.parent >= moduleRow(1) && info.parent <= moduleRow(MODULE_COUNT)) {
      const int n = (info.parent - rows::MODULE_1) / 3 + 1;
      // The left side is the row after its parent and gives 0, the right gives 1.
      const int side = r - info.parent - 1;
      if (!sideHandled[n][side]) cmds.push_back(colorCommand(codes.lightCode[r], static_cast<std::uint32_t>(rgb)));
      continue;
    }
    // The Peacock Lights head sends nothing in column 0, nor while its children are active, when
    // the single lights have their own rows.
    if (r == rows::PEACOCK_LIGHTS && (col == 0 || showsChildrenActive(cell))) continue;
    if (isLightRow(r) && codes.lightCode[r] >= 0)
      cmds.push_back(colorCommand(codes.lightCode[r], static_cast<std::uint32_t>(rgb)));
  }

  // Results made during playback are not stored; without a session they are.
  if (!session_ || !session_->isPlaying) cache_.set(col, cmds);
  return cmds;
}

}  // namespace tival
