/*
 * Replays a CTL file and the show's own playback side by side and stops at the first column where
 * the two simulators disagree. For each column the file's commands become a batch for one
 * simulator, the playback engine drives the other, the shared clock moves one tick, and then the
 * control values and back row colour are compared. LightFades, the engine and both simulators
 * carry state from column to column, so columns must run in order from 0 with none left out.
 */
#include "verify/CtlReplayCheck.h"


#include "audio/PlaybackEngine.h"
#include "audio/WaveAnimationAPI.h"
#include "colour/ColorLib.h"
#include "ctl/CTLGenerator.h"
#include "ctl/CtlTables.h"
#include "ctl/LightFades.h"
#include "document/State.h"
#include "page/MessageBus.h"
#include "ports/ManualScheduler.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCTL.h"

namespace tival {
namespace {

// Both helpers read fixed positions: the code is the first three characters, the value starts at
// the fifth, after one separator. Text there that does not start with a number makes the
// conversion throw.
int codeOf(const std::string& command) { return std::stoi(command.substr(0, 3)); }
std::uint32_t colourOf(const std::string& command) {
  return static_cast<std::uint32_t>(std::stoul(command.substr(4), nullptr, 16));
}

// The batch of column `col` as the fountain's controller runs the file's
// line (`commands`, empty for a column without one): light colours become
// light records, a colour, its fade timer and a second colour a fade.
Json controllerBatch(long long col, const std::vector<std::string>& commands, LightFades& fades) {
  Json plain = Json::array();
  Json lights = Json::array();
  // Called for every column, even one without commands, and before the column's own lights are
  // written, so records it adds come first in the batch.
  fades.stepTo(col, lights);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string& command = commands[i];
    const int code = codeOf(command);
    if (!isCtlColourCode(code)) {
      plain.push_back(command);
      continue;
    }
    LightOutput light{-1, code, colourOf(command)};
    // A fade is three neighbours: a colour code, that code plus the offset, and the same colour
    // code again. With exactly three commands and i = 0, 0 + 2 < 3 holds, all three are taken and
    // the loop ends. If one is missing or differs, the colour is written without a fade.
    if (i + 2 < commands.size() && codeOf(commands[i + 1]) == code + LIGHT_FADE_CODE_OFFSET &&
        codeOf(commands[i + 2]) == code) {
      // Capped at 1 << 30 while still 64 bits wide, so a very long timer cannot overflow the int.
      light.fadeSteps = static_cast<int>(std::min<long long>(std::stoll(commands[i + 1].substr(4)), 1 << 30));
      light.fadeTo = colourOf(commands[i + 2]);
      i += 2;
    }
    fades.write(col, light, lights);
  }
  Json data = Json::object();
  data["column"] = col;
  // A column lasts a tenth of a second: column 25 is at 2.5 s.
  data["time"] = static_cast<double>(col) * 0.1;
  data["commands"] = plain;
  data["lightingCommands"] = lights;
  data["isPlayback"] = true;
  return data;
}

std::string valueText(const Json& v) {
  if (v.is_null()) return "(empty)";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// Plain commands come first and light commands after them, so the order can differ from the order
// in which they were sent.
std::vector<std::string> commandsOf(const Json& data) {
  std::vector<std::string> out;
  if (data.contains("commands"))
    for (const Json& c : data["commands"])
      if (c.is_string()) out.push_back(c.get<std::string>());
  if (data.contains("lightingCommands"))
    for (const Json& r : data["lightingCommands"])
      if (r.contains("command") && r["command"].is_string()) out.push_back(r["command"].get<std::string>());
  return out;
}

std::string joined(const std::vector<std::string>& commands) {
  if (commands.empty()) return "(none)";
  std::string s;
  for (const std::string& c : commands) s += (s.empty() ? "" : " ") + c;
  return s;
}

// The first control (then the back row) on which the two simulators differ.
std::optional<CtlDifference> compare(const Simulator& file, const Simulator& show) {
  // The whole-set comparison settles a matching column at once; the walk over the definitions is
  // needed only to name the control. The column and the commands stay empty here and are filled in
  // by checkCtlAgainstShow.
  if (file.inputs() == show.inputs() && file.backRowColour() == show.backRowColour()) return std::nullopt;
  for (const auto& def : file.controls().definitions()) {
    const Json a = file.controls().value(def.name), b = show.controls().value(def.name);
    if (a != b) return CtlDifference{0, def.name, valueText(a), valueText(b), {}, {}};
  }
  if (file.backRowColour() != show.backRowColour())
    return CtlDifference{0, "backRow", file.backRowColour(), show.backRowColour(), {}, {}};
  return std::nullopt;
}

}  // namespace

std::string CtlCheckResult::summary() const {
  if (error) return *error;
  if (!difference) return "identical over " + std::to_string(columns) + " columns";
  const CtlDifference& d = *difference;
  return "first difference at " + CTLGenerator::ctlTimeText(d.col) + " (column " + std::to_string(d.col) + "): " +
         d.control + " is " + d.fileValue + " by the file, " + d.showValue + " by the show; file commands: " +
         joined(d.fileCommands) + "; show commands: " + joined(d.showCommands);
}

CtlCheckResult checkCtlAgainstShow(State& show, const CtlFile& file) {
  CtlCheckResult result;
  const long long cols = show.gridEls.cols();
  // A line beyond the show is refused before anything is simulated, so columns stays 0. In a show
  // of 100 columns the last line allowed is at column 99.
  for (const CtlLine& line : file.lines) {
    if (line.col >= cols) {
      result.error = "line " + std::to_string(line.lineNo) + ": time " + CTLGenerator::ctlTimeText(line.col) +
                     " is past the end of the show (" + std::to_string(cols) + " columns)";
      return result;
    }
  }

  // One clock serves both sides, so they are at the same time whenever they are compared. Each
  // side has its own bus, which keeps the commands of one from reaching the other's simulator.
  ManualScheduler clock;
  MessageBus fileBus(&clock), showBus(&clock);
  Simulator fileSim(clock), showSim(clock);
  SimulatorCTL fileCtl(fileSim, fileBus), showCtl(showSim, showBus);

  CommandCache cache;
  WaveConfigCache waveConfigs;
  CTLGenerator generator(show, cache, waveConfigs);
  WaveAnimationAPI waves(showBus);
  PlaybackEngine engine(show, generator, clock, showBus, waves);
  std::vector<std::string> showCommands;
  // Keeps what playback sent for the report only; the comparison looks at simulator state, not at
  // commands.
  showBus.addListener([&](const Json& message) {
    if (message.value("type", "") == "ctl_commands" && message.contains("data"))
      showCommands = commandsOf(message["data"]);
  });

  LightFades fades;
  engine.prime(0);
  std::size_t next = 0;
  static const std::vector<std::string> NO_COMMANDS;
  for (long long col = 0; col < cols; ++col) {
    // next moves on only when its line's column comes up, so the lines must be in rising column
    // order, one per column. A line that is out of order would hold back itself and all lines
    // after it.
    const std::vector<std::string>& fileCommands =
        next < file.lines.size() && file.lines[next].col == col ? file.lines[next++].commands : NO_COMMANDS;
    const Json batch = controllerBatch(col, fileCommands, fades);
    if (!batch["commands"].empty() || !batch["lightingCommands"].empty()) fileCtl.applyBatch(batch);
    showCommands.clear();
    engine.handleColumn(static_cast<int>(col));
    // The clock moves only after both sides have had their commands for the column, so the
    // comparison sees each of them one tick later.
    clock.advanceBy(PlaybackEngine::TICK_MS);
    result.columns = col + 1;
    if (auto diff = compare(fileSim, showSim)) {
      diff->col = col;
      diff->fileCommands = fileCommands;
      diff->showCommands = showCommands;
      result.difference = std::move(diff);
      return result;
    }
  }
  return result;
}

CtlCheckResult checkCtlTextAgainstShow(State& show, std::string_view text) {
  auto file = readCtlText(text);
  if (const auto* bad = std::get_if<CtlReadError>(&file)) {
    CtlCheckResult result;
    result.error = bad->text();
    return result;
  }
  return checkCtlAgainstShow(show, std::get<CtlFile>(file));
}

}  // namespace tival
