#include "document/FountainFiles.h"

#include "util/Version.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "colour/ColorLib.h"
#include "document/CellOps.h"
#include "document/GridModel.h"
#include "ports/Dialogs.h"
#include "ports/SettingsStore.h"
#include "page/StatusBarModel.h"
#include "util/Log.h"

namespace tival {
namespace {

// Upper bound for the loop at the end of finishLoadedGrid: group parents are recomputed for
// columns 0 to 35, or for fewer when the grid is narrower.
constexpr int GROUP_PARENT_REFRESH_COLS = 36;
// Nine digits reach at most 999999999, which fits an int, so parseColumnKey can add up digits
// without an overflow check.
constexpr int MAX_COLUMN_KEY_DIGITS = 9;

// Default colours of older versions and what they became.
const std::map<std::string, std::string>& colorMigrations() {
  // Keys and values are six hex digits without '#', because readColorText turns them into numbers
  // with stoul in base 16. A colour is looked up once, so a replacement is not itself replaced
  // again.
  static const std::map<std::string, std::string> table = {
      {"FF9001", "FFA500"}, {"4B0082", "8B00FF"}, {"9999FF", "EE82EE"}, {"00EE76", "00FF7F"},
      {"4BFF3D", "90EE90"}, {"FFC200", "FFCC99"}, {"D2FFDB", "FFE4B5"},
  };
  return table;
}

// Gives 0 to 15 for a hex digit of either case and -1 for any other character; readColorText takes
// the negative value as the sign to give up on the short path.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A colour text after migration, as 0xRRGGBB; nothing when unreadable.
std::optional<std::uint32_t> readColorText(std::string_view text) {
  std::optional<std::uint32_t> rgb;
  if (text.size() == 7 && text[0] == '#') {
    // The form every saved file uses, read without building texts.
    std::uint32_t value = 0;
    // Six digits give at most 0xFFFFFF, so 0xFFFFFFFF can stand for a bad digit without clashing
    // with a colour. For "#FFA500" the value grows 0xF, 0xFF, 0xFFA and so on up to 0xFFA500; a
    // bad digit ends the loop and leaves `rgb` empty.
    for (size_t i = 1; i < 7 && value != 0xFFFFFFFFu; ++i) {
      const int d = hexValue(text[i]);
      value = d < 0 ? 0xFFFFFFFFu : (value << 4) | static_cast<std::uint32_t>(d);
    }
    if (value != 0xFFFFFFFFu) rgb = value;
  }
  // Any other notation, and a seven-character text with a bad digit, gets its chance here. The
  // result still passes through the migration below, so an old default colour is replaced however
  // it was written.
  if (!rgb) rgb = ColorLib::parseRgb(std::string(text));
  if (!rgb) return std::nullopt;
  // The text table turned into numbers once, on the first call. Initialisation of a local static
  // is thread-safe in C++, which matters because a song's show may be read on a background thread
  // while the UI thread loads another.
  static const std::map<std::uint32_t, std::uint32_t> byValue = [] {
    std::map<std::uint32_t, std::uint32_t> m;
    for (const auto& [from, to] : colorMigrations())
      m.emplace(static_cast<std::uint32_t>(std::stoul(from, nullptr, 16)), static_cast<std::uint32_t>(std::stoul(to, nullptr, 16)));
    return m;
  }();
  if (auto it = byValue.find(*rgb); it != byValue.end()) return it->second;
  return rgb;
}

// A colour member after migration, as 0xRRGGBB; nothing when unreadable.
std::optional<std::uint32_t> readColor(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return readColorText(v.get_ref<const std::string&>());
}

std::optional<int> readInt(const Json& v, long long lo, long long hi) {
  double d;
  if (v.is_number_integer()) {
    // An unsigned value above the signed range would turn negative when converted. Capping it at
    // 2^62 first keeps it positive and far above the largest `hi` used here, 1000000000, so the
    // range check still refuses it.
    const long long i = v.is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(v.get<std::uint64_t>(), 1ull << 62))
                                               : v.get<long long>();
    if (i < lo || i > hi) return std::nullopt;
    return static_cast<int>(i);
  }
  if (!v.is_number_float()) return std::nullopt;
  d = v.get<double>();
  // The range is checked before the cast because converting a double that does not fit an int is
  // undefined. The finite check also catches infinity, which would equal its own floor.
  if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi)) return std::nullopt;
  return static_cast<int>(d);
}

// A member of a small object, found without building a key text (a cell
// has a handful of members and is asked for sixteen).
const Json* member(const Json& object, std::string_view key) {
  // Walks the object's own storage in order and returns the first match. The value must be an
  // object, otherwise get_ref throws; both callers check that beforehand. The pointer returned
  // leads into the object and holds as long as the object is not changed.
  const auto& members = static_cast<const Json::object_t::Container&>(object.get_ref<const Json::object_t&>());
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

// Accepts digits alone, so a sign, a blank or a fraction gives nothing, as does an empty key. "12"
// becomes 1, then 1 * 10 + 2 = 12; leading zeros are allowed, so "007" is column 7. Whether the
// column exists in the grid is left to the caller.
std::optional<int> parseColumnKey(const std::string& key) {
  if (key.empty() || key.size() > MAX_COLUMN_KEY_DIGITS) return std::nullopt;
  int v = 0;
  for (char ch : key) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// Describes a file value inside an issue line. Strings are cut after 40 bytes, and an object or
// array is named by its type alone, so a large value in the file cannot swell the report.
std::string shortText(const Json& v) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    return s.size() > 40 ? "\"" + s.substr(0, 40) + "...\"" : "\"" + s + "\"";
  }
  if (v.is_primitive()) return v.dump();  // numbers, booleans, null: short and flat
  return std::string("a ") + v.type_name();
}

// Whether a file's column-0 cell holds more than the initialisation values
// every saved file carries: a water level, a sweep value or a colour other
// than the row's initial one.
bool isColumn0ShowData(int row, const Json& cell) {
  if (!cell.is_object()) return false;
  if (cell.contains("water") || cell.contains("sweepSpeed") || cell.contains("sweepDirection") ||
      cell.contains("sweepDistance"))
    return true;
  if (const Json* it = member(cell, "color")) {
    const auto rgb = readColor(*it);
    const RowKind kind = rowSpec(row).kind;
    // The colour a fresh column 0 is expected to carry depends on the row: black for light and
    // sweep rows, HATCH_LIGHT for the others. On a light row "#000000" is therefore no show data,
    // while "#FF0000" is. An unreadable colour does not count as show data either.
    const bool startsBlack = isLightRow(row) || kind == RowKind::SweepGroup || kind == RowKind::SweepChild;
    const std::uint32_t initial = startsBlack ? 0x000000 : gridcolors::HATCH_LIGHT;
    return rgb && *rgb != initial;
  }
  return false;
}

// Applies one document to one state. A tree goes in through applyGrid; a stream asks wantsCell
// first and then hands the cell to applyPlainCell or applyWantedCell. The Loader does not clear
// the grid, so clearGridForLoad has to run before it. Its counters and remembered labels belong to
// a single load, and it holds references, so the state and report must outlive it.
class Loader {
 public:
  Loader(State& state, LoadReport& report) : state_(state), grid_(state.gridEls), report_(report) {}

  void issue(std::string text) {
    if (report_.issues.size() < 1000) report_.issues.push_back(std::move(text));
    else if (report_.issues.size() == 1000) report_.issues.push_back("(further issues not listed)");
  }

  void applyGrid(const Json& gridJson) {
    for (const auto& [label, rowJson] : gridJson.items()) {
      if (!checkRow(label, rowJson)) continue;
      for (const auto& [key, cellJson] : rowJson.items()) applyCellEntry(label, key, cellJson);
    }
  }

  // Row-level checks of a grid member; true when its cells can be applied.
  bool checkRow(const std::string& label, const Json& rowJson) {
    // A label that names no row is reported through reportUnknownRow, so a row already reported by
    // wantsCell during streaming does not give a second line here.
    if (!getRowIndexByLabel(label)) {
      reportUnknownRow(label);
      return false;
    }
    if (!rowJson.is_object()) {
      issue("row \"" + label + "\" is " + std::string(rowJson.type_name()) + ", not an object; skipped");
      return false;
    }
    return true;
  }

  void applyCellEntry(const std::string& label, const std::string& key, const Json& cellJson) {
    if (wantsCell(label, key)) applyWantedCell(label, key, cellJson);
  }

  // Whether the cell at (label, key) lands in the grid; a cell that does not
  // is counted or reported here and need not be read at all.
  bool wantsCell(const std::string& label, const std::string& key) {
    // The cells of a row normally arrive one after another, so the row index is looked up when the
    // label changes and reused for the rest of the row. An unknown label is remembered too, as an
    // empty index.
    if (label != lastLabel_) {
      lastLabel_ = label;
      lastRow_ = getRowIndexByLabel(label);
    }
    if (!lastRow_) {
      reportUnknownRow(label);
      return false;
    }
    const auto col = parseColumnKey(key);
    if (!col) {
      issue("row \"" + label + "\": column \"" + key.substr(0, 20) + "\" is not a column number; skipped");
      return false;
    }
    // Cells past the end are counted rather than listed, since a show saved for a longer song may
    // hold thousands of them. In a grid of 100 columns, key "99" is the last accepted and "100" is
    // counted; finishGrid turns the count into one line.
    if (*col >= grid_.cols()) {
      ++beyondGrid_;
      return false;
    }
    return true;
  }

  // A cell `wantsCell` accepted.
  void applyWantedCell(const std::string& label, const std::string& key, const Json& cellJson) {
    // The column is used below without a check, which relies on wantsCell having returned true for
    // this label and key in the same grid.
    const auto col = parseColumnKey(key);
    if (label != lastLabel_) {
      lastLabel_ = label;
      lastRow_ = getRowIndexByLabel(label);
    }
    if (!cellJson.is_object()) {
      issue("row \"" + label + "\" column " + key + ": cell is " + cellJson.type_name() + "; skipped");
      return;
    }
    // This has to look at the file's cell, not at the grid afterwards: applyCell leaves column 0
    // colours out, so a colour given there would leave no trace to detect.
    if (*col == 0 && isColumn0ShowData(*lastRow_, cellJson)) column0Data_ = true;
    applyCell(*lastRow_, *col, label, cellJson);
  }

  // A cell `wantsCell` accepted, in its plain form. Applied here only when
  // every member applies without a word to say; any other cell (column 0
  // included, whose colours tell whether the file holds show data there)
  // goes the full way with its JSON value. False leaves the cell untouched.
  bool applyPlainCell(const std::string& label, const std::string& key, const PlainCell& p) {
    // Works in two phases. All checks and colour readings come first and may return false; the
    // grid is written once they have passed. That order is what lets a refused cell be applied
    // afresh from its JSON value, with the messages applyCell gives.
    const auto col = parseColumnKey(key);
    if (label != lastLabel_) {
      lastLabel_ = label;
      lastRow_ = getRowIndexByLabel(label);
    }
    if (!col || *col == 0 || !lastRow_) return false;
    const int row = *lastRow_;
    const bool waterRow = isWaterRow(row);
    std::optional<std::uint32_t> rgb, shown;
    // The bit tells a given water level from the default 0 in the struct. A level of 6, or water
    // on a row without water, is refused here so that applyCell can report it.
    if ((p.members & PlainCell::WATER) && (!waterRow || p.water < 0 || p.water > 5)) return false;
    // The colour is assigned inside the condition. On a water row it is not read at all and stays
    // empty, so the later steps pass over it, just as applyCell ignores colours there.
    if ((p.members & PlainCell::COLOR) && !waterRow && !(rgb = readColorText(p.color))) return false;
    if ((p.members & PlainCell::VISUAL_COLOR) && !waterRow && !(shown = readColorText(p.visualColor))) return false;
    if ((p.members & PlainCell::RESET) && p.reset && row != rows::RESET_FOUNTAIN) return false;

    // In the order `applyCell` takes the members.
    bool applied = false;
    Cell& cell = grid_.at(row, *col);
    if (p.members & PlainCell::WATER) {
      cell.setWater(static_cast<int>(p.water));
      cell.mark = Mark::WaterLevel;
      applied = true;
    }
    if (rgb && isLightRow(row)) {
      setCellColorWithTooltip(grid_, row, *col, *rgb);
      applied = true;
    }
    if (shown) {
      // The shown colour stands in where a cell has no colour of its own. It must come after the
      // step for COLOR, or a cell carrying both would get a shown colour it should leave alone.
      if (!hasColor(cell.color)) cell.shown = packColor(*shown);
      applied = true;
    }
    if ((p.members & PlainCell::MODULE_INDICATOR) && p.moduleIndicator == "A" && isLightRow(row) &&
        rowSpec(row).kind == RowKind::LightGroup)
      cell.mark = Mark::ChildrenActive;
    if ((p.members & PlainCell::RESET) && p.reset) {
      setResetMark(grid_, *col, true);
      applied = true;
    }
    // Counts cells, not members: a cell with water and a visual colour adds one. A module
    // indicator by itself does not count, which matches applyCell.
    if (applied) ++report_.cellsApplied;
    // True even when nothing was applied, for example a colour on a water row. The cell is dealt
    // with, and returning false would have it built and applied a second time.
    return true;
  }

  // To be called after the last cell, since it reports the total gathered by wantsCell in a single
  // line.
  void finishGrid() {
    if (beyondGrid_ > 0)
      issue(std::to_string(beyondGrid_) + " cell(s) beyond the grid's last column " +
            std::to_string(grid_.cols() - 1) + " skipped");
  }

  // A null value is treated like a missing member, without a message. A bad entry costs its own
  // note and one issue line; the remaining notes are still applied.
  void applyNotes(const Json& notes) {
    if (notes.is_null()) return;
    if (!notes.is_object()) {
      issue("notes is not an object; skipped");
      return;
    }
    for (const auto& [key, text] : notes.items()) {
      const auto col = parseColumnKey(key);
      if (!col || *col >= grid_.cols() || !text.is_string()) {
        issue("note \"" + key.substr(0, 20) + "\" skipped");
        continue;
      }
      setNote(grid_, *col, text.get<std::string>());
    }
  }

  void applyMarkers(const Json& markers) {
    if (markers.is_null()) return;
    if (!markers.is_array()) {
      issue("markers is not a list; skipped");
      return;
    }
    for (const Json& m : markers) {
      Marker marker;
      // A list element may be an object with a time or a bare number. `time` points at the element
      // itself until an object supplies its "time", so 12.5 and {"time": 12.5} give the same
      // marker, with the default type.
      const Json* time = &m;
      if (m.is_object()) {
        auto it = m.find("time");
        if (it == m.end()) {
          issue("marker without a time skipped");
          continue;
        }
        time = &*it;
        // An unknown type does not cost the marker: it is reported and the marker keeps the type
        // it was created with. A missing or null type is accepted silently.
        if (auto t = m.find("type"); t != m.end() && !t->is_null()) {
          if (t->is_string() && isMarkerType(t->get<std::string>())) marker.type = t->get<std::string>();
          else issue("marker type " + shortText(*t) + " read as green");
        }
      }
      // The type check has to come first, because get<double> throws on a value that is not a
      // number. Infinite and negative times are refused; 0 is allowed.
      if (!time->is_number() || !std::isfinite(time->get<double>()) || time->get<double>() < 0) {
        issue("marker time " + shortText(*time) + " skipped");
        continue;
      }
      marker.time = time->get<double>();
      state_.markers.push_back(marker);
    }
  }

  bool hasColumn0Data() const { return column0Data_; }

 private:
  // Takes the members one by one; a bad member is reported and skipped while the others still
  // apply. applyPlainCell repeats this for the simple members, so a change to how water, colours,
  // the indicator or reset are treated has to be made in both.
  void applyCell(int row, int col, const std::string& label, const Json& cell) {
    // Builds the place text when called, so a cell without problems does not pay for assembling
    // it.
    auto where = [&] { return "row \"" + label + "\" column " + std::to_string(col) + ": "; };
    const bool waterRow = isWaterRow(row);
    bool applied = false;

    if (const Json* it = member(cell, "water")) {
      const auto level = readInt(*it, 0, 5);
      if (!waterRow) issue(where() + "water on a row without water skipped");
      else if (!level) issue(where() + "water " + shortText(*it) + " is not a level 0 to 5; skipped");
      else {
        grid_.at(row, col).setWater(*level);
        grid_.at(row, col).mark = Mark::WaterLevel;
        applied = true;
      }
    }

    if (const Json* it = member(cell, "gradientData")) {
      const Json& g = *it;
      // A gradient needs all three parts: a count from 1 up and two readable colours. The start
      // column in the file is not read; the span starts at the cell that carries the record.
      std::optional<int> count;
      std::optional<std::uint32_t> from, to;
      if (g.is_object()) {
        if (auto c = g.find("count"); c != g.end()) count = readInt(*c, 1, 1000000000);
        if (auto c = g.find("startColor"); c != g.end()) from = readColor(*c);
        if (auto c = g.find("endColor"); c != g.end()) to = readColor(*c);
      }
      if (!isLightRow(row)) issue(where() + "gradient on a row without lights skipped");
      else if (!count || !from || !to) issue(where() + "unreadable gradient skipped");
      else {
        // With 100 columns, a gradient of 20 starting at column 90 has 10 columns left. It is
        // reported but still set, and the count handed on stays 20, so the fade keeps its original
        // slope.
        if (*count > grid_.cols() - col)
          issue(where() + "gradient over " + std::to_string(*count) + " columns runs past the grid's last column " +
                std::to_string(grid_.cols() - 1) + "; the CTL fades over the " + std::to_string(grid_.cols() - col) +
                " column(s) up to it, to the colour reached there");
        setGradientSpan(grid_, row, col, GradientData{col, *count, formatColor(*from), formatColor(*to)});
        applied = true;
      }
    }

    if (const Json* it = member(cell, "color"); it && !waterRow) {
      const auto rgb = readColor(*it);
      if (!rgb) issue(where() + "color " + shortText(*it) + " is not a colour; skipped");
      // Column 0 keeps its initialisation colours; only light rows take colours.
      else if (col != 0 && isLightRow(row)) {
        setCellColorWithTooltip(grid_, row, col, *rgb);
        applied = true;
      }
    }
    if (const Json* it = member(cell, "visualColor"); it && !waterRow) {
      if (const auto rgb = readColor(*it)) {
        Cell& c = grid_.at(row, col);
        if (!hasColor(c.color)) c.shown = packColor(*rgb);
        applied = true;
      } else {
        issue(where() + "visualColor " + shortText(*it) + " is not a colour; skipped");
      }
    }
    // Sets the mark alone and leaves `applied` as it is: an indicator without any other member is
    // not a cell the report counts.
    if (const Json* it = member(cell, "moduleIndicator"); it && *it == "A" && isLightRow(row) &&
                                                 rowSpec(row).kind == RowKind::LightGroup) {
      grid_.at(row, col).mark = Mark::ChildrenActive;
    }

    if (const Json* it = member(cell, "importMarked"); it && *it == true) {
      if (row != rows::WAVE) issue(where() + "wave import marker off the Wave row skipped");
      else {
        // -1 stands for a step that is absent or unreadable. fountainText leaves importStep out
        // for negative values, so the mark survives a save and reload without gaining a step.
        int step = -1;
        std::string ctl;
        if (const Json* s = member(cell, "importStep")) step = readInt(*s, 0, 1000000000).value_or(-1);
        if (const Json* w = member(cell, "waveCtl"); w && w->is_string()) ctl = w->get<std::string>();
        setImportMarker(grid_, col, step, ctl);
        applied = true;
      }
    }

    // The non-short-circuiting |= matters: applyWave must run even when an earlier member has
    // already been applied.
    if (const Json* it = member(cell, "waveConfig")) applied |= applyWave(row, col, cell, *it, where());

    static constexpr struct {
      const char* member;
      int row;
    } SWEEPS[] = {{"sweepSpeed", rows::SPEED}, {"sweepDirection", rows::DIRECTION}, {"sweepDistance", rows::DISTANCE}};
    // The three sweep members share one path and end as one character in the cell. Speed is a
    // number in the file, so 3 is stored as '3'; the other two are strings of exactly one
    // character. A `value` of 0 means unreadable, and setSweepValue decides whether the character
    // is one the row takes.
    for (const auto& s : SWEEPS) {
      const Json* it = member(cell, s.member);
      if (!it) continue;
      char value = 0;
      if (s.row == rows::SPEED) {
        if (auto v = readInt(*it, 0, 7)) value = static_cast<char>('0' + *v);
      } else if (it->is_string() && it->get_ref<const std::string&>().size() == 1) {
        value = it->get_ref<const std::string&>()[0];
      }
      if (row != s.row) issue(where() + s.member + " on another row skipped");
      else if (!value || !setSweepValue(grid_, row, col, value))
        issue(where() + s.member + " " + shortText(*it) + " is outside its values; skipped");
      else applied = true;
    }

    if (const Json* it = member(cell, "reset"); it && *it == true) {
      if (row != rows::RESET_FOUNTAIN) issue(where() + "reset mark off the Reset Fountain row skipped");
      else {
        setResetMark(grid_, col, true);
        applied = true;
      }
    }
    if (applied) ++report_.cellsApplied;
  }

  // Sets one column of a wave stretch and returns whether it was applied. The record may be an
  // object or its text form; both end as the same WaveConfig. A refused record leaves the Wave
  // cell unchanged, since the grid is written after the last check.
  bool applyWave(int row, int col, const Json& cell, const Json& configJson, const std::string& where) {
    if (row != rows::WAVE) {
      issue(where + "wave record off the Wave row skipped");
      return false;
    }
    std::optional<WaveConfig> config;
    std::string error;
    if (configJson.is_object()) config = WaveConfig::fromJson(configJson, &error);
    else if (configJson.is_string()) config = WaveConfig::parse(configJson.get<std::string>(), &error);
    else error = std::string("a ") + configJson.type_name();
    if (!config) {
      issue(where + "wave record unreadable (" + error + "); skipped");
      return false;
    }
    // A stretch made for a longer song ends at this grid's last column.
    int start = col, end = col;
    // Missing or unreadable bounds fall back to the cell's own column. In a grid of 600 columns, a
    // cell at 10 with bounds 4 and 900 gets 4 to 599; with a start of 12 the bounds leave out the
    // cell, so both become 10.
    if (const Json* s = member(cell, "waveStart")) start = readInt(*s, 0, 1000000000).value_or(col);
    if (const Json* e = member(cell, "waveEnd"))
      end = std::min(readInt(*e, 0, 1000000000).value_or(col), grid_.cols() - 1);
    if (start > col || end < col) start = end = col;  // bounds that leave out the cell itself are nonsense
    const Json* marker = member(cell, "waveStartMarker");
    const bool isStart = marker && *marker == true;

    std::string text = config->toText();
    // Neighbouring cells usually carry the same record, so they are compared by text and share one
    // string. fountainText relies on that sharing: it recognises a record by the string's address
    // and then converts it once for the whole stretch.
    if (!lastWaveText_ || *lastWaveText_ != text) {
      // Every cell of a stretch carries the record: its notes once.
      for (const std::string& note : config->exportNotes()) issue(where + note);
      lastWaveText_ = std::make_shared<const std::string>(std::move(text));
    }
    Cell& c = grid_.at(rows::WAVE, col);
    c.set(cellflags::WAVE_MARKED);
    c.set(cellflags::WAVE_START, isStart);
    // A cell that is not the start gives up an old start mark, but any other mark on it is kept.
    c.mark = isStart ? Mark::WaveStart : (c.mark == Mark::WaveStart ? Mark::None : c.mark);
    grid_.wave(col).waveStart = start;
    grid_.wave(col).waveEnd = end;
    grid_.extrasFor(rows::WAVE, col).waveConfig = lastWaveText_;
    return true;
  }

  State& state_;
  Grid& grid_;
  LoadReport& report_;
  void reportUnknownRow(const std::string& label) {
    // The set stores the whole label, and insert tells whether it is new. A row with thousands of
    // cells under an unknown label therefore yields one issue line, with the label cut to 60
    // bytes.
    if (unknownRows_.insert(label).second) issue("unknown row \"" + label.substr(0, 60) + "\" skipped");
  }

  int beyondGrid_ = 0;
  bool column0Data_ = false;
  // Starts as a text no row is expected to have, so that the first label, even an empty one,
  // differs from it and is looked up.
  std::string lastLabel_ = "\x01";
  std::optional<int> lastRow_;
  std::set<std::string> unknownRows_;
  std::shared_ptr<const std::string> lastWaveText_;
};

// A cell's fireworks value, which the file does not carry: loading keeps it.
void keepFireworksOf(const Cell& from, Cell& to) {
  // Copies the value and sets up the look that goes with it: flag, mark and shown colour. Whatever
  // mark or shown colour `to` had is replaced.
  to.set(cellflags::HAS_FIREWORKS);
  to.fireworks = from.fireworks;
  to.mark = Mark::Fireworks;
  to.shown = packColor(gridcolors::FIREWORKS_VALUE);
}

// The fireworks values of `from` set again in `to`, a grid of the same size
// just loaded from a file.
void keepFireworks(const Grid& from, Grid& to) {
  for (int r = 0; r < ROW_COUNT; ++r)
    for (int c = 0; c < from.cols(); ++c)
      if (from.at(r, c).has(cellflags::HAS_FIREWORKS)) keepFireworksOf(from.at(r, c), to.at(r, c));
}

// Everything a load clears before applying the file. Fireworks values stay:
// the file does not carry them, so they would otherwise be lost for good.
void clearGridForLoad(State& state) {
  Grid& g = state.gridEls;
  for (int r = 0; r < ROW_COUNT; ++r) {
    for (int c = 0; c < g.cols(); ++c) {
      Cell& cell = g.at(r, c);
      if (cell.flags == 0 && cell.color == 0 && cell.shown == 0 && cell.waterCode == 0 && cell.sweep == 0 &&
          cell.mark == Mark::None)
        continue;
      // The copy is needed because the next step wipes the cell, while its fireworks value still
      // has to be read afterwards.
      const Cell before = cell;
      const bool hadExtras = cell.has(cellflags::HAS_EXTRAS);
      cell = Cell{};
      if (before.has(cellflags::HAS_FIREWORKS)) keepFireworksOf(before, cell);
      if (hadExtras) {
        // Wiping the cell also wiped its extras flag. It is set again before the stored extras are
        // emptied and handed to dropExtrasIfEmpty, which then has the flag and the entry together.
        cell.set(cellflags::HAS_EXTRAS);
        g.extrasFor(r, c) = CellExtras{};
        g.dropExtrasIfEmpty(r, c);
      }
    }
  }
  // Wave bounds and import steps are held per column, apart from the cells, so the loop above does
  // not reach them.
  for (int c = 0; c < g.cols(); ++c) g.wave(c) = WaveCellData{};
  state.markers.clear();
}

// The grid steps after any load: column 0 again, its fixed reset mark, the
// parent indicators of the first columns and the gradient look of the
// Spout/Helix and Dove groups.
void finishLoadedGrid(State& state) {
  // Must run after the cells are in, because it derives its results from them. Column 0 is set up
  // first and its reset mark and flags are laid on top; the other order would let
  // initializeColumn0 work over them.
  Grid& g = state.gridEls;
  if (g.empty()) return;
  initializeColumn0(state);
  Cell& reset = g.at(rows::RESET_FOUNTAIN, 0);
  setResetMark(g, 0, true);
  reset.set(cellflags::DIMMED | cellflags::NOT_ALLOWED);
  refreshSweepSummaries(state);
  for (int head : {rows::SPOUT_HELIX_LIGHTS, rows::DOVE_LIGHTS}) {
    for (int c = 1; c < g.cols(); ++c) {
      // Lit means a colour is set and it is not black. A cell explicitly coloured 0x000000 passes
      // the first test but not the second, so a group of three rows with one black cell gets no
      // gradient edge.
      auto lit = [&](int r) { return hasColor(g.at(r, c).color) && colorRgb(g.at(r, c).color) != 0; };
      if (lit(head) && lit(head + 1) && lit(head + 2)) g.at(head, c).set(cellflags::GRADIENT_EDGE);
    }
  }
  for (int c = 0; c < std::min(GROUP_PARENT_REFRESH_COLS, g.cols()); ++c) updateGroupParents(state, c);
}

// Applies a document: `data` holds everything, or, when streaming, all but
// the grid cells, which `streamCells` feeds to the loader.
LoadReport applyFountainData(State& state, const Json& data, std::optional<std::string>* audioFile,
                             bool* hasColumn0Data,
                             const std::function<bool(Loader&)>& streamCells = {}) {
  LoadReport report;
  Loader loader(state, report);
  clearGridForLoad(state);
  bool streamed = true;
  // When streaming, `data` is the very object that this call fills, so nothing may be read from it
  // earlier. The grid must already be cleared as well, since the cells are applied during the
  // call.
  if (streamCells) streamed = streamCells(loader);
  if (!data.is_object()) {
    report.isUsable = false;
    // Leaves before `audioFile` and `hasColumn0Data` are written, so callers see the values they
    // set beforehand.
    report.issues.push_back(std::string("the file is ") + data.type_name() + ", not a fountain document");
    return report;
  }
  const Json* grid = nullptr;
  if (auto it = data.find("grid"); it != data.end() && it->is_object()) grid = &*it;
  else {
    Log::warn("Invalid or missing grid data, initializing empty grid");
    report.issues.push_back("grid is missing or not an object; starting from an empty grid");
  }
  if (audioFile) {
    if (auto it = data.find("audioFile"); it != data.end() && it->is_string()) *audioFile = it->get<std::string>();
  }
  if (grid) {
    if (streamCells) {
      // The cells went in while parsing; only the row-level checks remain.
      for (const auto& [label, rowJson] : grid->items()) loader.checkRow(label, rowJson);
    } else {
      loader.applyGrid(*grid);
    }
    loader.finishGrid();
  }
  if (auto it = data.find("notes"); it != data.end()) loader.applyNotes(*it);
  if (auto it = data.find("markers"); it != data.end()) loader.applyMarkers(*it);
  // One of grid, markers or notes is enough to count as a show. An object with none of them, such
  // as {}, is unusable, and so is a stream that failed, whatever it had delivered by then.
  if (!grid && !data.contains("markers") && !data.contains("notes")) report.isUsable = false;
  if (!streamed) report.isUsable = false;
  if (hasColumn0Data) *hasColumn0Data = loader.hasColumn0Data();
  return report;
}

}  // namespace

// An exact match, upper and lower case apart. applyMarkers falls back to the default type for
// anything else.
bool isMarkerType(const std::string& type) {
  return type == "green" || type == "yellow" || type == "red" || type == "orange" || type == "lrc";
}

namespace {

// Streams `text` (or, when `source` is given, the file behind it) into the
// loader; `rest` receives the document without its cells.
std::function<bool(Loader&)> cellStream(std::string_view text, Json& rest, std::string& error,
                                        DocumentSource* source = nullptr,
                                        DocumentParser parser = DocumentParser::Fast) {
  // The function holds `rest` and `error` by reference and the text and source without owning
  // them, so it must be called while all four still exist. The callers pass it straight to
  // applyFountainData, which runs it before returning.
  return [text, &rest, &error, source, parser](Loader& loader) {
    std::vector<std::string> deepDrops;
    // This branch reads `text` and does not look at `source`, so a load from a source has to use
    // the fast parser. It has no plain form either: each wanted cell arrives as a JSON value.
    if (parser == DocumentParser::Reference) {
      const bool ok = streamDocumentJson(
          text, rest, [&loader](const std::string& row, const std::string& col, Json&& cell) { loader.applyWantedCell(row, col, cell); },
          &error, [&loader](const std::string& row, const std::string& col) { return loader.wantsCell(row, col); },
          &deepDrops);
      for (std::string& line : deepDrops) loader.issue(std::move(line));
      return ok;
    }
    DocumentStream stream;
    stream.cell = [&loader](const std::string& row, const std::string& col, Json&& cell) {
      loader.applyWantedCell(row, col, cell);
    };
    stream.wants = [&loader](const std::string& row, const std::string& col) { return loader.wantsCell(row, col); };
    // When applyPlainCell returns false, the same cell comes back through `stream.cell` as a JSON
    // value and takes the full path there.
    stream.plainCell = [&loader](const std::string& row, const std::string& col, const PlainCell& cell) {
      return loader.applyPlainCell(row, col, cell);
    };
    stream.deepDrops = &deepDrops;
    const bool ok = source ? streamDocument(*source, rest, stream, &error) : streamDocument(text, rest, stream, &error);
    // Lines about dropped deep values are added once reading has ended, so they follow the issues
    // the cells raised.
    for (std::string& line : deepDrops) loader.issue(std::move(line));
    return ok;
  };
}

}  // namespace

namespace {

LoadReport loadStreamIntoState(State& state, std::string_view text, DocumentSource* source, DocumentParser parser) {
  state.isImportingFountain = true;
  bool column0 = false;
  Json rest;
  std::string error;
  // `rest` is passed twice on purpose: the stream fills it, and applyFountainData then reads the
  // remaining members from it.
  LoadReport report = applyFountainData(state, rest, nullptr, &column0, cellStream(text, rest, error, source, parser));
  // Cells applied before the error stay in the state, so a caller has to go by isUsable. The
  // reason is put in front of the other issues, where a reader taking the first line finds it.
  if (!error.empty()) {
    report.isUsable = false;
    report.issues.insert(report.issues.begin(), "not JSON: " + error);
  }
  state.isImportingFountain = false;
  finishLoadedGrid(state);
  state.hasColumn0Data = column0;
  // Comes last, so that the changes made by the finishing steps are not taken for unsaved edits.
  state.markSaved();
  return report;
}

}  // namespace

LoadReport loadFountainTextIntoState(State& state, std::string_view text, DocumentParser parser) {
  return loadStreamIntoState(state, text, nullptr, parser);
}

LoadReport loadFountainSourceIntoState(State& state, DocumentSource& source) {
  return loadStreamIntoState(state, {}, &source, DocumentParser::Fast);
}

// The same sequence for a document already held as a tree: no stream function is given, so
// applyFountainData takes the cells from `data`.
LoadReport loadFountainIntoState(State& state, const Json& data) {
  state.isImportingFountain = true;
  bool column0 = false;
  LoadReport report = applyFountainData(state, data, nullptr, &column0);
  state.isImportingFountain = false;
  finishLoadedGrid(state);
  state.hasColumn0Data = column0;
  state.markSaved();
  return report;
}

FountainFiles::FountainFiles(State& state, CommandCache& cache, HostFS& fs, Dialogs& dialogs,
                             SettingsStore& settings, Scheduler& scheduler)
    : state_(state), cache_(cache), fs_(fs), dialogs_(dialogs), settings_(settings), scheduler_(scheduler) {}

void FountainFiles::breadcrumb(const char* name) const {
  if (hooks_.breadcrumb) hooks_.breadcrumb("FILE", name);
}

std::string FountainFiles::timestampText() const {
  const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Seconds and milliseconds are split by hand because gmtime_r knows whole seconds. 1500 ms after
  // the epoch gives second 1 and remainder 500, written as 1970-01-01T00:00:01.500Z, in UTC.
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

// The display name and the path are separate: a song may be known by name alone. Without a path,
// or when host files are not available, setSong gets nothing.
void FountainFiles::setCurrentAudioFile(const std::string& fileName, std::optional<std::string> fullPath) {
  songFileName_ = fileName;
  songName_ = HostFS::getBasename(fileName);
  fs_.setSong(fullPath && fs_.isAvailable ? fullPath : std::nullopt);
}

// A load of the show beside a song, read and applied off the UI thread.
struct FountainFiles::SongLoad {
  // The file, counting what has been read; a cancelled load stops at its next block.
  class Source final : public DocumentSource {
   public:
    std::size_t read(char* into, std::size_t max) override {
      // Returning 0 looks like the end of the file to the reader; error() then tells that the load
      // was cancelled. The flag is checked before each block, so a cancelled load reads at most
      // the block already under way.
      if (cancelled) return 0;
      const std::size_t n = file.read(into, max);
      bytes += n;
      return n;
    }
    std::string error() const override { return cancelled ? std::string("the load was cancelled") : file.error(); }

    FileDocumentSource file;
    // Atomic because two threads use them: the reading thread adds to `bytes` while the progress
    // timer reads it, and cancelLoad sets `cancelled` from outside.
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> cancelled{false};
  };

  Source source;
  std::uintmax_t size = 0;
  State state;  // the show the file goes into, then into the editor
  LoadReport report;
  std::string error;      // not JSON, or the file failed
  std::string exception;  // what the reading threw
  std::optional<std::string> audioFile;
  bool column0 = false;
  bool isDocument = true;
  std::function<void()> whenLoaded;
};

void FountainFiles::songOpened(std::function<void()> whenLoaded) {
  const std::string fileName = songFileName_.value_or(songName_);
  // A load still running for the previous song is given up before anything about the new one is
  // shown. Its own whenLoaded is then not called; the one passed here is.
  cancelLoad();
  if (!fs_.currentAudioPath) {
    dialogs_.customAlert("Audio file loaded: " + fileName);
    if (whenLoaded) whenLoaded();
    return;
  }
  if (statusBar_) statusBar_->updateStatusBar(std::nullopt, StatusBarModel::songLabel(songName_, *fs_.currentAudioPath));
  if (auto path = fs_.checkFountainFile(*fs_.currentAudioPath)) {
    loadBesideSong(*path, std::move(whenLoaded));
    return;
  }
  dialogs_.customAlert("Audio file loaded: " + fileName + "\nNo sequence data found - starting fresh");
  if (whenLoaded) whenLoaded();
}

// Raises the flag for the reading thread and lets go of the load. The work holds its own shared
// pointer, so the data lives until it has stopped, and finishSongLoad ignores the result because
// it no longer matches pendingLoad_. A progress of -1 is sent when the timer ends.
void FountainFiles::cancelLoad() {
  if (!pendingLoad_) return;
  pendingLoad_->source.cancelled = true;
  pendingLoad_.reset();
  if (progressTimer_) {
    scheduler_.cancel(*progressTimer_);
    progressTimer_.reset();
    if (loadProgress_) loadProgress_(-1);
  }
}

void FountainFiles::loadBesideSong(const std::string& path, std::function<void()> whenLoaded) {
  auto load = std::make_shared<SongLoad>();
  std::string why;
  if (!fs_.openFountainFile(path, load->source.file, &why, &load->size)) {
    // An unreadable file leaves the empty grid and stays untouched on disk.
    Log::error("Error reading fountain file: " + why);
    if (whenLoaded) whenLoaded();
    return;
  }
  // A grid of the same size to read into; the fireworks values loading
  // keeps are carried over when it takes the editor's place.
  setDuration(load->state, state_.durationSec);
  build(load->state);
  // Taking over cells needs grids of equal width. If they differ, the file is read as text and
  // applied directly to the editor's state, on this thread, before whenLoaded runs.
  if (load->state.gridEls.cols() != state_.gridEls.cols()) {
    if (auto text = fs_.readFountainText(path)) loadFountainText(*text, /*isSongOpen=*/true);
    if (whenLoaded) whenLoaded();
    return;
  }
  load->whenLoaded = std::move(whenLoaded);
  // Set before the work starts, because finishSongLoad accepts a result only when it belongs to
  // this pointer. From here until then both kinds of save refuse to write.
  pendingLoad_ = load;
  if (loadProgress_ && load->size > LOAD_PROGRESS_BYTES) {
    loadProgress_(0);
    // Ticks every 50 ms with the share read so far, such as 0.25 after 5 of 20 MB. The limit of
    // 1.0 covers a file that grew after its size was taken. `alive` is tested first, since the
    // other conditions already reach into this object.
    progressTimer_ = scheduler_.repeating(50, [this, load, alive = std::weak_ptr<int>(alive_)] {
      if (!alive.expired() && pendingLoad_ == load && loadProgress_)
        loadProgress_(std::min(1.0, static_cast<double>(load->source.bytes) / static_cast<double>(load->size)));
    });
  }
  // Touches `load` and nothing of this object, which is what allows it to run on another thread.
  // Exceptions are kept as text, because the dialog and log for them belong to finishSongLoad.
  auto work = [load] {
    try {
      Json rest;
      load->report = applyFountainData(load->state, rest, &load->audioFile, &load->column0,
                                       cellStream({}, rest, load->error, &load->source));
      load->isDocument = rest.is_object();
    } catch (const std::exception& e) {
      load->exception = e.what();
    }
  };
  std::weak_ptr<int> alive = alive_;
  auto then = [this, alive, load] {
    if (!alive.expired()) finishSongLoad(load);
  };
  // Without a background runner both steps run here in turn, so the show is in place and
  // whenLoaded has been called by the time this returns.
  if (!background_) {
    work();
    then();
    return;
  }
  background_(std::move(work), std::move(then));
}

// On the UI thread: the loaded show takes the editor's place, with the
// messages and steps a load of file text has.
void FountainFiles::finishSongLoad(const std::shared_ptr<SongLoad>& load) {
  if (pendingLoad_ != load) return;  // another song opened meanwhile, or cancelled
  pendingLoad_.reset();
  if (progressTimer_) {
    scheduler_.cancel(*progressTimer_);
    progressTimer_.reset();
    if (loadProgress_) loadProgress_(-1);
  }
  state_.isImportingFountain = true;
  bool column0 = false;
  // Three outcomes: an exception leaves the editor's cells as they were, text that is not JSON
  // clears them, and otherwise the loaded show moves in. All three go on to afterLoad, which
  // lowers the importing flag again.
  if (!load->exception.empty()) {
    Log::error("Error loading fountain file: " + load->exception);
    dialogs_.customAlert("Error loading fountain file: " + load->exception);
  } else if (!load->error.empty()) {
    // Not JSON after all: nothing of it stays, and opening a song says nothing.
    Log::error("Error reading fountain file: " + load->error);
    clearGridForLoad(state_);
  } else {
    if (load->audioFile) songName_ = *load->audioFile;
    // Has to happen before the takeover, since the fireworks values are read from the very cells
    // that are replaced in the next step.
    keepFireworks(state_.gridEls, load->state.gridEls);
    state_.gridEls.takeCellsFrom(load->state.gridEls);
    state_.markers = std::move(load->state.markers);
    column0 = load->column0;
    if (!load->isDocument) {
      const std::string why = load->report.issues.empty() ? std::string("not a fountain document") : load->report.issues.front();
      Log::error("Error loading fountain file: " + why);
    }
  }
  afterLoad(column0);
  if (load->whenLoaded) load->whenLoaded();
}


namespace {

// Writes the fountain file text directly, in exactly the layout of a JSON
// dump with two-blank indentation. A dense ten-minute show has some 300,000
// stored cells; building a JSON tree of them first costs ten times as much
// as writing the text.
class FountainWriter {
 public:
  explicit FountainWriter(std::string& out) : out_(out) {}
  // Continues inside `depth` open objects, of which only the innermost may
  // still be empty, for members written apart and appended with rawMembers.
  FountainWriter(std::string& out, std::size_t depth, bool isInnermostEmpty)
      : out_(out), isEmpty_(depth, false) {
    isEmpty_.back() = isInnermostEmpty;
  }

  void openObject() { open('{'); }
  void openArray() { open('['); }
  void close(char bracket) {
    const bool wasEmpty = isEmpty_.back();
    isEmpty_.pop_back();
    if (!wasEmpty) newline();
    out_ += bracket;
  }
  void key(std::string_view k) {
    item();
    string(k);
    out_ += ": ";
  }
  // An array element starts here.
  void element() { item(); }
  void string(std::string_view s) {
    if (isPlain(s)) {
      out_ += '"';
      out_ += s;
      out_ += '"';
    } else {
      out_ += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
  }
  void integer(long long v) {
    char buf[24];
    out_.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
  }
  // A member named by a column number.
  void key(int column) {
    item();
    char buf[16];
    buf[0] = '"';
    char* end = std::to_chars(buf + 1, buf + sizeof buf - 1, column).ptr;
    *end++ = '"';
    out_.append(buf, static_cast<std::size_t>(end - buf));
    out_ += ": ";
  }
  void number(double v) { out_ += Json(v).dump(); }
  void boolean(bool v) { out_ += v ? "true" : "false"; }
  void null() { out_ += "null"; }
  void color(std::uint32_t rgb) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    char buf[9] = {'"', '#'};
    for (int i = 0; i < 6; ++i) buf[2 + i] = HEX[(rgb >> (20 - 4 * i)) & 0xF];
    buf[8] = '"';
    out_.append(buf, sizeof buf);
  }
  // A whole value given as a tree (wave records), indented to this depth.
  void value(const Json& v) { out_ += indented(v); }
  // The text `value` writes, for writing it again at the same depth.
  std::string indented(const Json& v) const {
    const std::string text = v.dump(2, ' ', false, Json::error_handler_t::replace);
    const std::string indent(2 * isEmpty_.size(), ' ');
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
      out += ch;
      if (ch == '\n') out += indent;
    }
    return out;
  }
  void raw(std::string_view text) { out_ += text; }
  // Members of the innermost object written by a writer of their own.
  void rawMembers(std::string_view text) {
    if (text.empty()) return;
    out_ += text;
    isEmpty_.back() = false;
  }

 private:
  static bool isPlain(std::string_view s) {
    // Read as unsigned, so that bytes of multi-byte characters compare as 0x80 and above and are
    // refused, rather than as negative numbers.
    for (unsigned char ch : s)
      if (ch < 0x20 || ch >= 0x7F || ch == '"' || ch == '\\') return false;
    return true;
  }
  void open(char bracket) {
    out_ += bracket;
    isEmpty_.push_back(true);
  }
  // Starts a member: a comma if one came before it, then a new line at the current depth. The
  // first member marks its bracket as no longer empty, which close relies on.
  void item() {
    if (!isEmpty_.back()) out_ += ',';
    isEmpty_.back() = false;
    newline();
  }
  void newline() {
    out_ += '\n';
    out_.append(2 * isEmpty_.size(), ' ');
  }

  std::string& out_;
  std::vector<bool> isEmpty_;
};

// From about this many stored cells (some 2 ms of writing) the rows are
// written by two threads.
constexpr std::size_t PARALLEL_SAVE_CELLS = 20000;
// The grid's rows are written in this many groups (see fountainText).
constexpr int ROW_GROUPS = 8;

// Looks at what the file can store and leaves the mark out: a mark alone gives the writer nothing
// to write. clearGridForLoad tests the mark as well, because it has to reset it.
bool isBlank(const Cell& cell) {
  return cell.flags == 0 && cell.color == 0 && cell.shown == 0 && cell.waterCode == 0 && cell.sweep == 0;
}

// The members of the grid object for rows [rowBegin, rowEnd), each row an
// object of its stored cells.
void writeGridRows(FountainWriter& w, const Grid& g, int rowBegin, int rowEnd) {
  // One parse and one indented text per shared wave record.
  std::map<const std::string*, std::optional<std::string>> waveObjects;
  for (int r = rowBegin; r < rowEnd; ++r) {
    w.key(getRowLabel(r));
    w.openObject();
    const bool waterRow = isWaterRow(r);
    for (int c = 0; c < g.cols(); ++c) {
      const Cell& cell = g.at(r, c);
      if (isBlank(cell)) continue;
      const CellExtras* e = g.extras(r, c);
      const std::optional<std::string>* wave = nullptr;
      if (r == rows::WAVE && cell.has(cellflags::WAVE_MARKED) && e && e->waveConfig) {
        auto it = waveObjects.find(e->waveConfig.get());
        if (it == waveObjects.end()) {
          auto parsed = WaveConfig::parse(*e->waveConfig);
          // Cells sit at depth four (document, grid, row, cell): the record is written inside one.
          std::optional<std::string> text;
          if (parsed) {
            std::string scratch;
            FountainWriter at(scratch);
            for (int depth = 0; depth < 4; ++depth) at.openObject();
            text = at.indented(parsed->toJson());
          }
          it = waveObjects.emplace(e->waveConfig.get(), std::move(text)).first;
        }
        if (it->second) wave = &it->second;
      }
      const bool isImport = r == rows::WAVE && cell.has(cellflags::IMPORT_MARKER);
      const bool hasWater = waterRow && cell.hasWater();
      const bool hasGradient = e && e->gradient;
      const bool writesColor = hasColor(cell.color) && !wave;
      const bool writesVisual = !hasColor(cell.color) && hasColor(cell.shown);
      const bool hasSweep = cell.sweep && ((r == rows::SPEED && cell.sweep >= '0' && cell.sweep <= '7') ||
                                           r == rows::DIRECTION || r == rows::DISTANCE);
      const bool hasReset = r == rows::RESET_FOUNTAIN && cell.has(cellflags::RESET_MARK);
      if (!isImport && !wave && !hasWater && !hasGradient && !writesColor && !writesVisual && !hasSweep && !hasReset)
        continue;

      w.key(c);
      w.openObject();
      if (isImport) {
        w.key("importMarked");
        w.boolean(true);
        if (g.wave(c).importStep >= 0) {
          w.key("importStep");
          w.integer(g.wave(c).importStep);
        }
        if (e && !e->waveCtl.empty()) {
          w.key("waveCtl");
          w.string(e->waveCtl);
        }
      }
      if (wave) {
        w.key("waveConfig");
        w.raw(**wave);
        w.key("waveStart");
        w.integer(g.wave(c).waveStart);
        w.key("waveEnd");
        w.integer(g.wave(c).waveEnd);
        if (cell.has(cellflags::WAVE_START)) {
          w.key("waveStartMarker");
          w.boolean(true);
        }
      }
      if (hasWater) {
        w.key("water");
        w.integer(cell.water());
      }
      if (hasGradient) {
        w.key("gradientData");
        w.openObject();
        w.key("startCol");
        w.integer(e->gradient->startCol);
        w.key("count");
        w.integer(e->gradient->count);
        w.key("startColor");
        w.string(e->gradient->startColor);
        w.key("endColor");
        w.string(e->gradient->endColor);
        w.close('}');
        if (e->gradientRole == GradientRole::Start) {
          w.key("gradientStart");
          w.boolean(true);
        }
      }
      if (writesColor || writesVisual) {
        w.key(writesColor ? "color" : "visualColor");
        w.color(colorRgb(writesColor ? cell.color : cell.shown));
        if (cell.mark == Mark::ChildrenActive) {
          w.key("moduleIndicator");
          w.string("A");
        }
      }
      if (hasSweep) {
        if (r == rows::SPEED) {
          w.key("sweepSpeed");
          w.integer(cell.sweep - '0');
        } else {
          w.key(r == rows::DIRECTION ? "sweepDirection" : "sweepDistance");
          w.string(std::string(1, cell.sweep));
        }
      }
      if (hasReset) {
        w.key("reset");
        w.boolean(true);
      }
      w.close('}');
    }
    w.close('}');
  }
}

}  // namespace

std::string FountainFiles::fountainText(const std::function<void(std::string_view)>& onPiece) const {
  const Grid& g = state_.gridEls;
  std::string out;
  std::size_t sent = 0;  // of `out`, handed to onPiece
  auto send = [&] {
    if (onPiece && out.size() > sent) onPiece(std::string_view(out).substr(sent));
    sent = out.size();
  };
  // Room for what the cells will take, so the text is not copied as it grows.
  std::array<std::size_t, ROW_COUNT> storedInRow{};
  std::size_t stored = 0;
  for (int r = 0; r < ROW_COUNT; ++r) {
    for (int c = 0; c < g.cols(); ++c) storedInRow[r] += !isBlank(g.at(r, c));
    stored += storedInRow[r];
  }
  out.reserve(stored * 48 + static_cast<size_t>(g.cols()) * 16 + 65536);
  FountainWriter w(out);
  w.openObject();
  w.key("version");
  w.string(std::string(FOUNTAIN_VERSION_PREFIX) + PROGRAM_VERSION);
  w.key("timestamp");
  w.string(timestampText());
  w.key("audioFile");
  if (songName_.empty()) w.null();
  else w.string(songName_);

  w.key("grid");
  w.openObject();
  send();
  // The rows in groups of about equal text. This thread and, for a large
  // show, a helper take the next group in turn, each into a text of its
  // own; finished groups join the text in order as soon as they are there.
  // The text is the same however the groups fall.
  std::array<int, ROW_GROUPS + 1> firstRow{};  // each group has a row at least
  firstRow[ROW_GROUPS] = ROW_COUNT;
  std::size_t before = 0;  // stored cells in the rows before r
  for (int k = 1, r = 0; k < ROW_GROUPS; ++k) {
    do before += storedInRow[r++];
    while (r < ROW_COUNT - (ROW_GROUPS - k) && before * ROW_GROUPS < stored * k);
    firstRow[k] = r;
  }
  // A line of memory each: the threads grow their texts side by side.
  struct alignas(64) Group {
    std::string text;
    std::atomic<bool> isReady{false};
  };
  std::array<Group, ROW_GROUPS> groups;
  alignas(64) std::atomic<int> nextGroup{0};
  int joined = 0;
  auto joinReady = [&] {
    for (; joined < ROW_GROUPS && groups[joined].isReady.load(std::memory_order_acquire); ++joined) {
      w.rawMembers(groups[joined].text);
      std::string().swap(groups[joined].text);
      send();
    }
  };
  auto writeGroups = [&](bool isJoining) {
    for (int k; (k = nextGroup.fetch_add(1)) < ROW_GROUPS;) {
      std::size_t cells = 0;
      for (int r = firstRow[k]; r < firstRow[k + 1]; ++r) cells += storedInRow[r];
      groups[k].text.reserve(cells * 48 + 4096);
      FountainWriter rows(groups[k].text, 2, k == 0);
      writeGridRows(rows, g, firstRow[k], firstRow[k + 1]);
      groups[k].isReady.store(true, std::memory_order_release);
      if (isJoining) joinReady();
    }
  };
  std::future<void> helper;
  if (stored >= PARALLEL_SAVE_CELLS && std::thread::hardware_concurrency() > 1)
    helper = std::async(std::launch::async, writeGroups, false);
  writeGroups(true);
  if (helper.valid()) helper.get();
  joinReady();
  w.close('}');

  w.key("markers");
  w.openArray();
  for (const Marker& m : state_.markers) {
    w.element();
    w.openObject();
    w.key("time");
    w.number(m.time);
    w.key("type");
    w.string(m.type);
    w.close('}');
  }
  w.close(']');

  w.key("notes");
  w.openObject();
  for (int c = 0; c < g.cols(); ++c) {
    if (const std::string note = noteText(g, c); !note.empty()) {
      w.key(c);
      w.string(note);
    }
  }
  w.close('}');

  w.key("settings");
  w.openObject();
  w.key("totalCols");
  w.integer(state_.totalCols);
  w.key("durationSec");
  w.number(state_.durationSec);
  w.close('}');
  w.close('}');
  out += '\n';
  send();
  return out;
}

// Parses the text a save would write, so this tree and the file cannot drift apart when a member
// is added. If parsing fails, the result is an empty object.
Json FountainFiles::generateFountainData() const {
  auto data = parseDocumentJson(fountainText());
  return data ? std::move(*data) : Json::object();
}

// Applies a tree directly to the editor's state. An exception is reported but what was applied
// before it stays, and afterLoad runs in every case so that the importing flag does not remain
// set.
LoadReport FountainFiles::loadFountainData(const Json& data) {
  cancelLoad();
  state_.isImportingFountain = true;
  LoadReport report;
  bool column0 = false;
  try {
    std::optional<std::string> audioFile;
    report = applyFountainData(state_, data, &audioFile, &column0);
    if (audioFile) songName_ = *audioFile;
  } catch (const std::exception& e) {
    Log::error(std::string("Error loading fountain file: ") + e.what());
    dialogs_.customAlert(std::string("Error loading fountain file: ") + e.what());
    report.issues.push_back(e.what());
  }
  if (!data.is_object()) {
    const std::string why = report.issues.empty() ? std::string("not a fountain document") : report.issues.front();
    Log::error("Error loading fountain file: " + why);
    dialogs_.customAlert("Error loading fountain file: " + why);
  }
  for (const std::string& issue : report.issues) Log::audioGrid("Fountain file: " + issue);
  afterLoad(column0);
  return report;
}

LoadReport FountainFiles::loadFountainText(std::string_view text, bool isSongOpen) {
  cancelLoad();
  state_.isImportingFountain = true;
  LoadReport report;
  bool column0 = false;
  Json rest;
  std::string error;
  try {
    std::optional<std::string> audioFile;
    report = applyFountainData(state_, rest, &audioFile, &column0, cellStream(text, rest, error));
    if (!error.empty()) {
      // Not JSON after all: nothing of it stays, so no half-applied show remains.
      report.isUsable = false;
      report.issues.insert(report.issues.begin(), "not JSON: " + error);
      Log::error("Error reading fountain file: " + error);
      // Cells go into the editor's grid while the text is still being read, so an error near the
      // end finds most of the show already applied. It is cleared again here, and `column0` with
      // it.
      clearGridForLoad(state_);
      column0 = false;
      if (!isSongOpen) dialogs_.customAlert("Error loading fountain file: " + error);
    } else if (audioFile) {
      songName_ = *audioFile;
    }
  } catch (const std::exception& e) {
    Log::error(std::string("Error loading fountain file: ") + e.what());
    dialogs_.customAlert(std::string("Error loading fountain file: ") + e.what());
    report.issues.push_back(e.what());
  }
  // Reached for valid JSON that is not an object, such as a list. The test for an empty `error`
  // keeps text that was not JSON from being reported a second time.
  if (error.empty() && !rest.is_object()) {
    const std::string why = report.issues.empty() ? std::string("not a fountain document") : report.issues.front();
    Log::error("Error loading fountain file: " + why);
    // Opening a song stays silent about the file beside it, as for JSON
    // that does not parse: the song opens with an empty grid.
    if (!isSongOpen) dialogs_.customAlert("Error loading fountain file: " + why);
  }
  afterLoad(column0);
  return report;
}

// The common end of the loads into the editor. The order matters: the grid is finished first, then
// the state is marked saved, and cached commands are dropped once the cells have their final
// content.
void FountainFiles::afterLoad(bool hasColumn0Data) {
  state_.isImportingFountain = false;
  if (hooks_.forgetEdits) hooks_.forgetEdits();
  if (hooks_.refreshPeacockIndicators) hooks_.refreshPeacockIndicators();
  // Column 0 is set up again at once rather than on a later timer: nothing
  // may read the grid between the load and that step.
  finishLoadedGrid(state_);
  state_.hasColumn0Data = hasColumn0Data;
  state_.markSaved();
  cache_.invalidateAll();
  if (hooks_.refreshSpoutHelixExclusion) hooks_.refreshSpoutHelixExclusion();
  if (hooks_.postResetAnimation) hooks_.postResetAnimation();
  if (hooks_.renderPreview) {
    // The hook is copied so that the timer does not reach back into this object, which may be gone
    // when the 100 ms are over.
    auto preview = hooks_.renderPreview;
    scheduler_.singleShot(100, [preview] { preview(0); });
  }
}

bool FountainFiles::saveFountainFile() {
  breadcrumb("SaveStart");
  if (songName_.empty()) {
    dialogs_.customAlert("Please load an audio file first to establish the fountain file name.");
    return false;
  }
  // Saving now would write the empty grid over the file being loaded.
  if (pendingLoad_) {
    dialogs_.customAlert("The show is still loading; save again once it is shown.");
    return false;
  }
  // Blank wave cells may hold commands cached from a wave that is gone.
  for (int c = 0; c < state_.gridEls.cols(); ++c) {
    const Cell& w = state_.gridEls.at(rows::WAVE, c);
    if (!w.has(cellflags::WAVE_MARKED) && !w.has(cellflags::WAVE_START) && w.mark != Mark::WaveStart)
      cache_.invalidateColumn(c);
  }
  if (!fs_.currentFountainPath) {
    dialogs_.customAlert("Please load an audio file first.");
    return false;
  }
  // Written as it is made, so the disk works while the text is still being made.
  std::string text;
  if (!fs_.writeFountainText(
          *fs_.currentFountainPath, [this](const HostFS::PieceSink& sink) { return fountainText(sink); }, text))
    return false;
  breadcrumb("SaveComplete");
  try {
    settings_.set("fountain_" + songName_, std::move(text));  // not used after this
  } catch (const std::exception& e) {
    Log::error(std::string("Could not keep the stored copy: ") + e.what());
  }
  state_.markSaved();
  if (statusBar_) {
    // A second save within the 2 s must not remember "Saved" as the text to return to.
    if (!savedStatusTimer_) statusBeforeSaved_ = {statusBar_->status, statusBar_->statusColor};
    else scheduler_.cancel(*savedStatusTimer_);
    StatusBarModel* bar = statusBar_;
    auto show = [bar](const std::string& text, std::uint32_t color) {
      bar->status = text;
      bar->statusColor = color;
      if (bar->changed) bar->changed();
    };
    show("Saved", SAVED_STATUS_COLOR);
    savedStatusTimer_ = scheduler_.singleShot(SAVED_STATUS_MS, [this, show] {
      show(statusBeforeSaved_.first, statusBeforeSaved_.second);
      savedStatusTimer_.reset();
    });
  }
  if (fs_.currentAudioPath) fs_.deleteRecoveryFile(*fs_.currentAudioPath);
  return true;
}

// Refuses during playback, without a song and while a show is loading, when the grid would still
// be the empty one. The state is not marked saved, since the show's own file has not been written.
bool FountainFiles::saveRecoveryFile() {
  if (state_.isPlaying || songName_.empty() || pendingLoad_) return false;
  if (!fs_.currentAudioPath) {
    Log::warn("\xE2\x9A\xA0\xEF\xB8\x8F No audio path set, cannot save recovery file");
    return false;
  }
  breadcrumb("RecoveryAutoSaveStart");
  const bool ok = fs_.writeRecoveryText(*fs_.currentAudioPath, fountainText());
  breadcrumb(ok ? "RecoveryAutoSaveComplete" : "RecoveryAutoSaveError");
  return ok;
}

void FountainFiles::loadRecoveryFile() {
  if (songName_.empty() || !fs_.currentAudioPath) {
    dialogs_.customAlert("No file is currently open.");
    return;
  }
  auto text = fs_.checkRecoveryFile(*fs_.currentAudioPath);
  if (!text) {
    dialogs_.customAlert("No recovery file found for this sequence.");
    return;
  }
  // The path is copied because the answer comes later. The file deleted then is the one the text
  // was read from, even if another song has been opened in the meantime.
  const std::string songPath = *fs_.currentAudioPath;
  dialogs_.customConfirm("Load recovery file? This will replace your current work.",
                         [this, songPath, text = std::move(*text)](bool ok) {
                           if (!ok) return;
                           const LoadReport report = loadFountainText(text);
                           // The recovery file is removed only after a usable load, so a damaged
                           // one stays on disk.
                           if (!report.isUsable) {
                             dialogs_.customAlert("Error loading recovery file.");
                             return;
                           }
                           fs_.deleteRecoveryFile(songPath);
                           dialogs_.customAlert("Recovery file loaded successfully.");
                         });
}

bool FountainFiles::hasRecoveryFile() const {
  if (songName_.empty() || !fs_.currentAudioPath) return false;
  return fs_.checkRecoveryFile(*fs_.currentAudioPath).has_value();
}

void FountainFiles::startRecoveryAutosave(std::function<bool()> isWindowVisible) {
  if (autosaveTimer_) return;  // started once, with the first drawn song
  isWindowVisible_ = std::move(isWindowVisible);
  // Each tick checks again whether to write, so playing or hiding the window skips a turn without
  // stopping the timer. If no visibility function was given, the window counts as visible.
  autosaveTimer_ = scheduler_.repeating(RECOVERY_AUTOSAVE_INTERVAL_MS, [this] {
    if (isWindowVisible_ && !isWindowVisible_()) return;
    if (state_.isPlaying || songName_.empty()) return;
    saveRecoveryFile();
  });
  state_.recoveryAutoSaveInterval = *autosaveTimer_;
}

// Clearing the timer is also what allows startRecoveryAutosave to begin again, since it does
// nothing while one is set. The id kept in the state goes with it.
void FountainFiles::stopRecoveryAutosave() {
  if (!autosaveTimer_) return;
  scheduler_.cancel(*autosaveTimer_);
  autosaveTimer_.reset();
  state_.recoveryAutoSaveInterval.reset();
}

}  // namespace tival
