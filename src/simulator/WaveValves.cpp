/*
 * Counts open wave valves, maps modules and wave groups to zero-based valve indices, turns typed
 * group and direction names into fixed values, and keeps a ramp time per effect kind. Group lists
 * are built from module ranges or from plain index loops, in ascending order. Both name parsers
 * pass their text through trimLower first, so case and outer spaces do not matter to them.
 */
#include "simulator/WaveValves.h"

#include <algorithm>
#include <cctype>

namespace tival {

int SimWaveValves::openCount() const {
  return static_cast<int>(std::count(states_.begin(), states_.end(), true));
}

namespace WaveGroups {

std::pair<int, int> moduleRange(int module) {
  static constexpr std::pair<int, int> RANGES[7] = {{0, 6},   {7, 13},  {14, 20}, {21, 28},
                                                    {29, 35}, {36, 42}, {43, 49}};
  // The range {0, -1} has its last index below its first, so the loop in moduleValves runs zero
  // times and an unknown module gives an empty list.
  if (module < 1 || module > 7) return {0, -1};
  return RANGES[module - 1];
}

std::vector<int> moduleValves(int module) {
  std::vector<int> out;
  const auto [first, last] = moduleRange(module);
  for (int v = first; v <= last; ++v) out.push_back(v);
  return out;
}

std::vector<int> groupValves(Group group) {
  std::vector<int> out;
  auto addModules = [&](std::initializer_list<int> modules) {
    for (int m : modules) {
      for (int v : moduleValves(m)) out.push_back(v);
    }
  };
  switch (group) {
    case Group::All:
      for (int v = 0; v < 50; ++v) out.push_back(v);
      break;
    case Group::A:
      // A and B share no valve and together cover all 50: A has 4 × 7 = 28, B has 7 + 8 + 7 = 22,
      // as module 4 holds 21–28.
      addModules({1, 3, 5, 7});
      break;
    case Group::B:
      addModules({2, 4, 6});
      break;
    case Group::Odd:
      for (int v = 0; v < 50; v += 2) out.push_back(v);  // valves 1, 3, …, 49
      break;
    case Group::Even:
      for (int v = 1; v < 50; v += 2) out.push_back(v);
      break;
    case Group::Left:
      // The halves split at index 25, which falls inside module 4, so they cannot be built from
      // whole modules.
      for (int v = 0; v < 25; ++v) out.push_back(v);
      break;
    case Group::Right:
      for (int v = 25; v < 50; ++v) out.push_back(v);
      break;
  }
  return out;
}

std::string trimLower(const std::string& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string out = text.substr(b, e - b);
  // tolower is undefined for negative char values, hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<Group> normaliseGroup(const std::string& text) {
  const std::string t = trimLower(text);
  if (t == "all" || t == "all-all") return Group::All;
  if (t == "all-a" || t == "all (a)" || t == "a") return Group::A;
  if (t == "all-b" || t == "all (b)" || t == "b") return Group::B;
  if (t == "odd") return Group::Odd;
  if (t == "even") return Group::Even;
  // The two-sided names resolve to the side they start with.
  if (t == "left" || t == "left-right" || t == "left side") return Group::Left;
  if (t == "right" || t == "right-left" || t == "right side") return Group::Right;
  return std::nullopt;
}

std::string normaliseDirection(const std::string& text) {
  const std::string t = trimLower(text);
  if (t.empty()) return "ltr";
  if (t == "ltr" || t == "left to right" || t == "left-to-right") return "ltr";
  if (t == "rtl" || t == "right to left" || t == "right-to-left") return "rtl";
  if (t == "both" || t == "both directions" || t == "both-directions" || t == "bothdirections" ||
      t == "bothdirec" || t == "bothdirection") {
    return "both";
  }
  if (t == "none" || t == "off" || t == "all on" || t == "all-on") return "none";
  return t;
}

}  // namespace WaveGroups

void WaveTiming::reset() {
  values_ = {{"ring1", 0.20},  {"ring3", 0.20},   {"ring4", 0.20}, {"ring5", 0.20},
             {"sweeps", 0.20}, {"doves", 0.20},   {"helix", 0.20}, {"curtain", 0.20},
             {"peacock", 0.20}, {"bazokas", 0.20}, {"candelabras", 1.80}};
}

double WaveTiming::get(const std::string& kind) const {
  for (const auto& [name, seconds] : values_) {
    if (name == kind) return seconds;
  }
  return 0.20;
}

// Overwrites a known kind and appends a new one, so names stay unique; reset() drops the appended
// ones.
void WaveTiming::set(const std::string& kind, double seconds) {
  for (auto& [name, value] : values_) {
    if (name == kind) {
      value = seconds;
      return;
    }
  }
  values_.emplace_back(kind, seconds);
}

}  // namespace tival
