#include "ctl/LightFades.h"

#include <unordered_map>

#include "colour/ColorLib.h"
#include "ctl/CtlTables.h"

namespace tival {
namespace {

// The light each colour code drives, named as the simulator's light records
// name it.
const std::string& lightOfCode(int code) {
  static const std::unordered_map<int, std::string> map = [] {
    std::unordered_map<int, std::string> m;
    for (const auto& e : LIGHTING_CODE_MAP) m[e.code] = std::string(e.label);
    for (const auto& e : MODULE_CHILD_CODES) m[e.code] = std::string(e.label);
    for (const auto& e : PEACOCK_CHILD_CODES) m[e.code] = "Peacock " + std::string(e.label);
    return m;
  }();
  static const std::string none;
  const auto it = map.find(code);
  return it == map.end() ? none : it->second;
}

// The colour code of a side's module head, or 0 for a code that is no side.
int moduleCodeOfSide(int code) {
  if (code >= 301 && code <= 307) return MODULE_LIGHT_MAP[static_cast<std::size_t>(code - 300)];
  if (code >= 309 && code <= 315) return MODULE_LIGHT_MAP[static_cast<std::size_t>(code - 308)];
  return 0;
}

}  // namespace

Json LightFades::record(int code, std::uint32_t rgb) {
  const std::string command = colorCommand(code, rgb);
  return Json{{"module", lightOfCode(code)}, {"command", command}, {"hex", command.substr(4)}};
}

void LightFades::stepTo(long long col, Json& records) {
  for (auto it = fades_.begin(); it != fades_.end();) {
    const LightOutput& f = it->second;
    const long long step = col - f.fadeStart;
    if (step <= 0) {
      ++it;
      continue;
    }
    records.push_back(record(f.code, ColorLib::fadeStep(f.rgb, f.fadeTo, static_cast<int>(std::min<long long>(step, f.fadeSteps - 1)), f.fadeSteps)));
    it = step >= f.fadeSteps - 1 ? fades_.erase(it) : std::next(it);
  }
}

void LightFades::write(long long col, const LightOutput& light, Json& records) {
  fades_.erase(light.code);
  if (const int module = moduleCodeOfSide(light.code)) fades_.erase(module);
  if (light.fadeSteps <= 0) {
    records.push_back(record(light.code, light.rgb));
    return;
  }
  // A fade of one step lands on its last colour at once.
  if (light.fadeSteps == 1) {
    records.push_back(record(light.code, light.fadeTo));
    return;
  }
  LightOutput fade = light;
  fade.fadeStart = static_cast<int>(col);
  fades_[light.code] = fade;
  records.push_back(record(light.code, light.rgb));
}

void LightFades::resume(const LightOutput& fade) { fades_[fade.code] = fade; }

}  // namespace tival
