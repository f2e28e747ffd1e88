#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/CtlFile.h"

namespace tival {

struct State;

// Where a CTL file and the show's playback first part ways.
struct CtlDifference {
  long long col = 0;
  std::string control;    // the simulator control (or "backRow")
  std::string fileValue;  // what the file's replay holds there
  std::string showValue;  // what playback of the show holds there
  std::vector<std::string> fileCommands;  // the column's commands, both sides
  std::vector<std::string> showCommands;
};

struct CtlCheckResult {
  long long columns = 0;  // columns compared
  std::optional<CtlDifference> difference;
  std::optional<std::string> error;  // the file cannot be laid against the show
  bool isIdentical() const { return !difference && !error; }
  // "identical over N columns", or the first difference on one line.
  std::string summary() const;
};

// Lays a CTL file against the show it claims to be. Two simulators are
// driven column by column over the whole show: one by the file's lines, as
// the fountain's controller would run them (a colour, a fade timer and a
// second colour fade the light over that many columns), the other by the
// playback engine from the show's grid. After every column their control
// sets and light colours are compared.
//
// Water of a module that a running "all-off" wave closes is held back by
// playback on purpose; such a show can differ there.
CtlCheckResult checkCtlAgainstShow(State& show, const CtlFile& file);
// The same for a file's text; a text that cannot be read is an error with
// its line and column.
CtlCheckResult checkCtlTextAgainstShow(State& show, std::string_view text);

}  // namespace tival
