#pragma once
#include <map>

#include "ctl/CTLGenerator.h"
#include "util/Json.h"

namespace tival {

// Light colours as the fountain's controller runs them, as lighting records
// for the simulator ({"module", "command", "hex"}). A fade moves its light
// step by step (ColorLib::fadeStep) from its first colour to its last, one
// step a column; a new colour for the light, or for a side of a faded
// module, ends it. A replay of a CTL file and playback of the grid both run
// their lights through here.
class LightFades {
 public:
  // The records of the fades still running at `col`, which must be
  // asked for before that column's own lights are written.
  void stepTo(long long col, Json& records);
  // A light written at `col`: its record, and a fade when it is one.
  void write(long long col, const LightOutput& light, Json& records);
  // A fade that began before the column playback starts at: it carries on
  // from the step it has reached.
  void resume(const LightOutput& fade);
  void clear() { fades_.clear(); }

  // The record of one light colour; `code` is a colour code.
  static Json record(int code, std::uint32_t rgb);

 private:
  std::map<int, LightOutput> fades_;  // by colour code
};

}  // namespace tival
