/*
 * Turns the names used by the grid into controller codes, values and command texts, by lookup in
 * the constexpr tables of the header or by fixed rules. A row label or wave target without an
 * entry gives nullopt or a null pointer, so callers have to test the result before using it. Light
 * labels in an older spelling are first mapped to the current one, which both light lookups rely
 * on. There is no changing state, so the functions can be called in any order.
 */
#include "ctl/CtlTables.h"

#include <cstdio>

namespace tival {
namespace {

// Linear search for the first entry with exactly this label, case included. The result points into
// the table itself; the header's constexpr tables last for the whole program, so such a pointer
// stays valid.
template <typename Table>
auto findByLabel(const Table& table, std::string_view label) -> const typename Table::value_type* {
  for (const auto& e : table)
    if (e.label == label) return &e;
  return nullptr;
}

// The older spellings some files and callers still use.
std::string_view canonicalLightLabel(std::string_view label) {
  static constexpr std::string_view PEACOCK_PREFIX = "Peacock Light ";
  // The length test admits just one character after the prefix, so "Peacock Light 3" becomes
  // "Light 3", while "Peacock Lights", one character shorter, passes through unchanged.
  if (label.size() == PEACOCK_PREFIX.size() + 1 && label.substr(0, PEACOCK_PREFIX.size()) == PEACOCK_PREFIX) {
    static constexpr std::string_view LIGHTS[] = {"Light 1", "Light 2", "Light 3",
                                                  "Light 4", "Light 5", "Light 6"};
    const char n = label.back();
    if (n >= '1' && n <= '6') return LIGHTS[n - '1'];
  }
  if (label == "Doves Left") return "Dove Left";
  if (label == "Doves Right") return "Dove Right";
  // This is still the caller's own view, so its text must outlive the use of the result.
  return label;
}

// "%03d" of 0..999 without the formatting machinery: commands are made
// for every cell of every column the exports and previews walk.
std::string threeDigits(int n) {
  // 217 gives 2, then 21 % 10 = 1, then 7. Outside 0..999 the characters would no longer all be
  // digits, so both callers check the range first.
  return {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

std::string numericCommand(int code, long long value) {
  if (code >= 0 && code <= 999 && value >= 0 && value <= 999) return threeDigits(code) + '-' + threeDigits(static_cast<int>(value));
  char buf[32];
  // Wider or negative numbers come here. The width is a minimum and cuts no digits: code 90 with
  // value 1500 gives "090-1500".
  std::snprintf(buf, sizeof buf, "%03d-%03lld", code, value);
  return buf;
}

std::string colorCommand(int code, std::uint32_t rgb) {
  if (code >= 0 && code <= 999) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = threeDigits(code) + '-';
    // Takes six hexadecimal digits, the highest first. Bits 24 and up are dropped, so the presence
    // bit of a packed colour does not show: code 17 with 0x01FF8000 gives "017-FF8000".
    for (int shift = 20; shift >= 0; shift -= 4) out += HEX[(rgb >> shift) & 0xF];
    return out;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%03d-%06X", code, rgb & 0xFFFFFFu);
  return buf;
}

const WaterCommandEntry* findWaterCommands(std::string_view label) {
  return findByLabel(WATER_FWC_COMMANDS, label);
}

std::optional<std::string> waterCommand(std::string_view label, int level) {
  const WaterCommandEntry* e = findWaterCommands(label);
  if (!e || level < 0 || level > 5) return std::nullopt;
  // Spout at level 0 gives "007-032" and at level 3 gives 33 + 3 - 1 = 35, "007-035". Bazookas
  // share code 7, so there the value alone tells the two rows apart.
  return numericCommand(e->code, level == 0 ? e->offValue : e->firstLevel + level - 1);
}

std::optional<std::string> sweepCommand(char direction, std::string_view name, char distance) {
  int code;
  if (direction == 'T') code = SWEEP_TOGETHER_CODE;
  else if (direction == 'O') code = SWEEP_OPPOSED_CODE;
  else return std::nullopt;
  if (distance != 'S' && distance != 'L') return std::nullopt;
  // 'O', "Largo" and 'L' give "034-018".
  for (const auto& e : SWEEPS_COMMANDS)
    if (e.speedName == name) return numericCommand(code, distance == 'S' ? e.shortValue : e.longValue);
  return std::nullopt;
}

std::optional<std::string> sweepStateCommand(char speed, char direction, char distance) {
  // Must come before the completeness test: a stop with direction and distance still unset gives
  // "033-000" instead of nothing.
  if (speed == '0') return numericCommand(direction == 'O' ? SWEEP_OPPOSED_CODE : SWEEP_TOGETHER_CODE, 0);
  if (!speed || !direction || !distance) return std::nullopt;
  const auto name = speedName(speed);
  return name ? sweepCommand(direction, *name, distance) : std::nullopt;
}

std::optional<std::string_view> speedName(char speed) {
  if (speed < '0' || speed > '7') return std::nullopt;
  return SPEED_NAMES[static_cast<size_t>(speed - '0')];
}

std::optional<int> waveTargetCode(std::string_view target) {
  for (const auto& e : WAVE_CHART)
    if (e.target == target) return e.code;
  return std::nullopt;
}

std::optional<int> waveActionValue(std::string_view action, std::string_view direction,
                                   bool isPulsating) {
  // "all-on" and "all-off" take their value from the target's own entry,
  // which is the same in every direction (and also without one).
  if (action == "all-on") return 1;
  if (action == "all-off") return 0;
  if (direction.empty() || direction == "none") return std::nullopt;
  std::string key;
  key.reserve(action.size() + 1 + direction.size());
  key.append(action).append("-").append(direction);
  for (const auto& e : WAVE_ACTION_VALUES)
    if (e.key == key) return e.value + (isPulsating ? PULSATE_VALUE_OFFSET : 0);
  return std::nullopt;
}

std::optional<int> waterRowWaveModule(std::string_view label) {
  struct Entry {
    std::string_view prefix;
    int module;
  };
  static constexpr Entry ENTRIES[] = {{"Ring 1 -> ", 1}, {"Ring 3 -> ", 3},     {"Ring 4 -> ", 4},
                                      {"Ring 5 -> ", 5}, {"Sweeps -> ", 6}, {"Candelabra -> ", 8}};
  for (const auto& e : ENTRIES) {
    if (label.size() == e.prefix.size() + 1 && label.substr(0, e.prefix.size()) == e.prefix &&
        (label.back() == 'A' || label.back() == 'B'))
      return e.module;
  }
  return std::nullopt;
}

bool waveGroupCoversRow(std::string_view group, int module, std::string_view label) {
  // The two lettered groups go by the row's label, the others by its module number; Candelabra,
  // module 8, is both even and right. A single module such as "3" is no group here and gives
  // false.
  if (group == "all") return true;
  if (group == "all-a") return label.find("-> A") != std::string_view::npos;
  if (group == "all-b") return label.find("-> B") != std::string_view::npos;
  if (group == "odd") return module % 2 == 1;
  if (group == "even") return module % 2 == 0;
  if (group == "left") return module >= 1 && module <= 4;
  if (group == "right") return module >= 5 && module <= 8;
  return false;
}

std::optional<int> lightColorCode(std::string_view label) {
  label = canonicalLightLabel(label);
  // No label occurs in two of these tables, so the order of the lookups does not affect the
  // result.
  if (auto* e = findByLabel(LIGHTING_CODE_MAP, label)) return e->code;
  if (auto* e = findByLabel(MODULE_CHILD_CODES, label)) return e->code;
  if (auto* e = findByLabel(PEACOCK_CHILD_CODES, label)) return e->code;
  return std::nullopt;
}

std::optional<int> gradientTimerCode(std::string_view label) {
  label = canonicalLightLabel(label);
  // A colour code does not imply a timer: "Peacock Light 2" has colour code 537 but gives nothing
  // here.
  if (auto* e = findByLabel(GRADIENT_TIMER_MAP, label)) return e->code;
  return std::nullopt;
}

}  // namespace tival
