/*
 * Turns text commands of the form CODE-VALUE, and the messages that carry them, into control
 * changes on the Simulator. One code table serves both directions: from a command to a control and
 * level, and from a control's current level back to its command. Bus messages are looked up by
 * type in a sorted route table, filtered by target and handed to a handler. Batches take the
 * longest path: their commands are first sorted into groups by code, then applied in a fixed
 * order, so the order in which kinds are mixed in the list does not matter. The last sweep
 * direction is remembered between commands.
 */
#include "simulator/SimulatorCTL.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "host/EventHub.h"
#include "simulator/Simulator.h"
#include "util/Log.h"

namespace tival {

namespace {

// Builds one table row: the off command plus five commands with consecutive values. With code
// "001", off 16 and first level 17, the row holds "001-016" for off and "001-017" to "001-021" for
// levels 1 to 5.
CtlMapping mapping(const char* control, const char* code, int offValue, int firstLevelValue) {
  auto command = [code](int value) {
    char buffer[16];
    // The padding to three digits matters because findControlFromCTL compares whole strings: value
    // 1 under code "010" has to come out as "010-001".
    std::snprintf(buffer, sizeof buffer, "%s-%03d", code, value);
    return std::string(buffer);
  };
  CtlMapping m{control, command(offValue), {}};
  for (int i = 0; i < 5; ++i) m.levels[i] = command(firstLevelValue + i);
  return m;
}

// Empty text is refused, so std::stoi after this test has at least one digit to read. Length is
// not looked at here; parseCommand and isSweepValue set their own limits.
bool isDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The code is kept as a number, so leading zeros are lost, while the value stays text because its
// meaning depends on the code: a level, a sweep number or a colour.
struct ParsedCommand {
  int code = -1;
  std::string value;
};

// "001-017" → code 1, value "017"; nothing for text that is not a command.
std::optional<ParsedCommand> parseCommand(const std::string& command) {
  // Only the first dash splits; any later one stays in the value. Text that starts with a dash has
  // an empty prefix, which isDigits refuses.
  const std::size_t dash = command.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::string prefix = command.substr(0, dash);
  // Four digits at most keep std::stoi within the range of int.
  if (!isDigits(prefix) || prefix.size() > 4) return std::nullopt;
  return ParsedCommand{std::stoi(prefix), command.substr(dash + 1)};
}

// A key that is absent or holds something other than a boolean counts as not true, so text such as
// "true" does not switch a flag on.
bool isTrue(const Json& data, const char* key) {
  return data.is_object() && data.contains(key) && data[key].is_boolean() && data[key].get<bool>();
}

// This is not the opposite of isTrue: for an absent key both return false. applyBatch uses that to
// treat resetLightsEnabled as on unless it is explicitly false.
bool isFalse(const Json& data, const char* key) {
  return data.is_object() && data.contains(key) && data[key].is_boolean() && !data[key].get<bool>();
}

// Absent keys, values that are not strings and objects of the wrong kind all give an empty string,
// which the handlers treat as "not given".
std::string field(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return object[key].get<std::string>();
}

// "Module 3 - Left Side" → (3, 'L'); "Module 3" → (3, 0); otherwise nothing.
std::optional<std::pair<int, char>> parseModuleName(const std::string& name) {
  static const std::string prefix = "Module ";
  // The length test guarantees that a character follows the prefix, so reading the digit below
  // stays inside the string.
  if (name.size() < prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const char digit = name[prefix.size()];
  if (digit < '1' || digit > '7') return std::nullopt;
  const int module = digit - '0';
  // Whatever follows the single digit must match a side suffix exactly. "Module 12" leaves "2"
  // here and is refused rather than read as module 1.
  const std::string rest = name.substr(prefix.size() + 1);
  if (rest.empty()) return std::make_pair(module, '\0');
  if (rest == " - Left Side") return std::make_pair(module, 'L');
  if (rest == " - Right Side") return std::make_pair(module, 'R');
  return std::nullopt;
}

// Module 3 with side 'L' gives "m3L". Any side other than 'L' gives the right one, so callers must
// sort out the "no side" value 0 first.
std::string sideControl(int module, char side) {
  return "m" + std::to_string(module) + (side == 'L' ? "L" : "R");
}

// Empty text would become a bare "#", so callers test for an empty colour before calling.
std::string hashColour(const std::string& hex) {
  return !hex.empty() && hex[0] == '#' ? hex : "#" + hex;
}

// Indexed by the sweep value divided by 16, which isSweepValue keeps within 0 to 7.
const char* const TEMPO_NAMES[8] = {"Stop",       "Largo",   "Adagio", "Andante", "Moderato",
                                    "Allegretto", "Allegro", "Presto"};

}  // namespace

// Controls that share a code are told apart by value alone: "001-018" is r1o at level 2, "001-034"
// is r1e at level 2. The full command texts must stay unique across the table, because the reverse
// lookup returns the first match.
const std::vector<CtlMapping> CTL_CODES = {
    mapping("r1o", "001", 16, 17),          mapping("r1e", "001", 32, 33),
    mapping("r3o", "003", 16, 17),          mapping("r3e", "003", 32, 33),
    mapping("r4o", "004", 16, 17),          mapping("r4e", "004", 32, 33),
    mapping("r5o", "005", 16, 17),          mapping("r5e", "005", 32, 33),
    mapping("candOdd", "008", 16, 17),      mapping("candEven", "008", 32, 33),
    mapping("swOdd", "006", 16, 17),        mapping("swEven", "006", 32, 33),
    mapping("peacockHeight", "010", 0, 1),  mapping("helixHeight", "011", 0, 1),
    mapping("spoutHeight", "007", 32, 33),  mapping("dovesHeight", "013", 0, 1),
    mapping("bazHeight", "007", 16, 17),    mapping("curtainDuration", "015", 0, 1),
};

SimulatorCTL::SimulatorCTL(Simulator& simulator, MessageBus& bus, EventHub* hub)
    : simulator_(simulator), bus_(bus) {
  // The listener captures this object, so its id is kept for the destructor to remove it before
  // the object goes away.
  listenerId_ = bus_.addListener([this](const Json& message) { handleMessage(message); });
  if (hub) {
    // The host relays batches as events; re-posted without a target they
    // fall through the water filter below, so this changes nothing today.
    hub->listen("ctl-commands", [this](const std::string&, const Json& payload) {
      bus_.post(Json{{"type", "ctl_commands"}, {"data", payload}});
    });
  }
}

SimulatorCTL::~SimulatorCTL() { bus_.removeListener(listenerId_); }

// ---- code tables -------------------------------------------------------------

const CtlMapping* SimulatorCTL::getMapping(const std::string& controlId) {
  // The returned pointer refers to an entry of the constant table, so it stays valid after the
  // call. Controls without a row, such as swDir, give null.
  for (const CtlMapping& m : CTL_CODES) {
    if (m.controlId == controlId) return &m;
  }
  return nullptr;
}

std::optional<std::string> SimulatorCTL::getCTLCode(const std::string& controlId,
                                                    std::optional<int> level) {
  const CtlMapping* m = getMapping(controlId);
  if (!m) return std::nullopt;
  // A missing level means off, the same as 0. Other levels are clamped to 1 to 5, so 9 gives the
  // level 5 command and a negative number gives level 1.
  if (!level || *level == 0) return m->off;
  return m->levels[std::clamp(*level, 1, 5) - 1];
}

std::optional<std::string> SimulatorCTL::getCurrentCTLCode(const std::string& controlId) const {
  // The cast drops the fraction: a control at 2.9 reports level 2, and one at 0.9 reports off.
  return getCTLCode(controlId, static_cast<int>(simulator_.controls().number(controlId)));
}

Json SimulatorCTL::getAllCurrentCTLCodes() const {
  Json out = Json::array();
  for (const CtlMapping& m : CTL_CODES) {
    const int level = static_cast<int>(simulator_.controls().number(m.controlId));
    // The dereference holds because the id comes from the same table that getCTLCode searches. The
    // level is reported unclamped, so a value above 5 would stand beside the level 5 command.
    out.push_back({{"controlId", m.controlId}, {"level", level}, {"ctlCode", *getCTLCode(m.controlId, level)}});
  }
  return out;
}

// The inverse of getCTLCode. The match is on exact text: "011-003" gives helixHeight at level 3,
// while "11-3" gives nothing.
std::optional<SimulatorCTL::ControlLevel> SimulatorCTL::findControlFromCTL(const std::string& command) {
  for (const CtlMapping& m : CTL_CODES) {
    if (m.off == command) return ControlLevel{m.controlId, 0};
    for (int i = 0; i < 5; ++i) {
      if (m.levels[i] == command) return ControlLevel{m.controlId, i + 1};
    }
  }
  return std::nullopt;
}

// ---- commands ------------------------------------------------------------------

bool SimulatorCTL::executeCTL(const std::string& command) {
  // A command outside the table returns false and leaves every control as it was.
  const auto found = findControlFromCTL(command);
  if (!found) return false;
  simulator_.changeControl(found->controlId, found->level);
  return true;
}

namespace {

// A sweep value: 0 (off), 8 (stop) or tempo 1–7 × 16 + distance 1 or 2.
bool isSweepValue(const std::string& valueText) {
  // The limit of three digits keeps std::stoi in range. Of the numbers that get through, 34 is
  // valid (tempo 2, distance 2), 35 is not (distance 3), and 114 is the highest accepted.
  if (!isDigits(valueText) || valueText.size() > 3) return false;
  const int v = std::stoi(valueText);
  const int tempoIndex = v / 16;
  const int distance = v % 16;
  return v == 0 || v == 8 || (tempoIndex >= 1 && tempoIndex <= 7 && (distance == 1 || distance == 2));
}

// The value is bare, without a leading "#"; applyBatch adds it when it applies a light code.
bool isColourValue(const std::string& text) {
  return text.size() == 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// Changes nothing in the simulator. It returns nothing when the value fits its code, and otherwise
// a sentence with the reason. Each branch for a known code returns early on a good value, so a bad
// one drops through to the last return; light codes and unknown codes word their own reason.
std::optional<std::string> SimulatorCTL::whyIgnored(const std::string& command) {
  const auto parsed = parseCommand(command);
  if (!parsed) return "\"" + command + "\" is not a command (CODE-VALUE)";
  const int code = parsed->code;
  // The same three ranges that applyBatch maps to left sides, right sides and peacock fixtures.
  // 308 lies in the gap between the first two and is reported as unknown.
  const bool isLight = (code >= 301 && code <= 307) || (code >= 309 && code <= 315) || (code >= 536 && code <= 541);
  if (code == 99) {
    if (parsed->value == "000") return std::nullopt;
  } else if (code >= 1 && code <= 20) {
    if (findControlFromCTL(command)) return std::nullopt;
  } else if (code == 33 || code == 34) {
    if (isSweepValue(parsed->value)) return std::nullopt;
  } else if (code >= 700 && code <= 749) {
    if (isDigits(parsed->value)) return std::nullopt;
  } else if (isLight) {
    if (isColourValue(parsed->value)) return std::nullopt;
    return "\"" + command + "\": \"" + parsed->value + "\" is not a colour RRGGBB";
  } else {
    return "\"" + command + "\": code " + command.substr(0, command.find('-')) + " is not one the simulator knows";
  }
  return "\"" + command + "\": value \"" + parsed->value + "\" is not one its code takes";
}

// Applies one sweep command to direction, tempo and mode. "033-034" is 2 × 16 + 2: direction
// together, tempo Adagio, mode long. Both the prefix and the value are checked before anything
// changes, so a false return means no control was touched.
bool SimulatorCTL::executeSweepCTL(const std::string& command) {
  const std::size_t dash = command.find('-');
  if (dash == std::string::npos) return false;
  const std::string prefix = command.substr(0, dash);
  const std::string valueText = command.substr(dash + 1);
  if (prefix != "033" && prefix != "034") return false;
  if (!isSweepValue(valueText)) return false;
  const int v = std::stoi(valueText);
  const int tempoIndex = v / 16;
  const int distance = v % 16;

  const std::string direction = prefix == "033" ? "together" : "opposing";
  // Switching between together and opposing swings from the centre, so the
  // two banks never start out of step.
  if (lastSweepDirection_ && *lastSweepDirection_ != direction) {
    simulator_.moduleSystem().jumpToCentre();
  }
  simulator_.changeControl("swDir", direction);
  lastSweepDirection_ = direction;
  // Values 0 and 8 both set the tempo to Stop but differ below: 0 sets mode off and starts the
  // return to home, while 8 sets mode short and cancels any return.
  const bool isStop = v == 0 || v == 8;
  simulator_.changeControl("swTempo", isStop ? "Stop" : TEMPO_NAMES[tempoIndex]);
  const char* mode = v == 0 ? "off" : (v == 8 || distance == 1) ? "short" : "long";
  simulator_.changeControl("swMode", mode);
  if (v == 0) {
    // nowSec gives seconds; the return is started with the same clock in milliseconds.
    simulator_.moduleSystem().startReturnToHome(simulator_.nowSec() * 1000.0);
  } else {
    simulator_.moduleSystem().cancelReturnToHome();
  }
  return true;
}

// Opens the valve only for the number 1 or the texts "001" and "1"; anything else, null included,
// closes it. The caller has already limited the address to 700 to 749, which gives valves 0 to 49.
void SimulatorCTL::setValveFromCommand(int address, const Json& value) {
  bool isOpen = false;
  if (value.is_number()) {
    isOpen = value.get<double>() == 1;
  } else if (value.is_string()) {
    isOpen = value.get<std::string>() == "001" || value.get<std::string>() == "1";
  }
  simulator_.waveValves().setValveState(address - 700, isOpen);
}

// Turns off the lights that the batch's records do not name, and leaves the named ones for
// applyLightRecords to set. Without records, every light listed below goes dark.
void SimulatorCTL::resetLights(const Json& lightRecords) {
  std::set<std::string> present;
  if (lightRecords.is_array()) {
    for (const Json& record : lightRecords) {
      const std::string name = field(record, "module");
      if (name.empty()) continue;
      present.insert(name);
      // A record for one side also marks its whole module as present, so "Module 3 - Left Side"
      // keeps both m3L and m3R from being turned off.
      if (auto parsed = parseModuleName(name); parsed && parsed->second) {
        present.insert("Module " + std::to_string(parsed->first));
      }
    }
  }
  auto isPresent = [&](const char* name) { return present.count(name) > 0; };
  for (int m = 1; m <= 7; ++m) {
    if (present.count("Module " + std::to_string(m))) continue;
    simulator_.changeControl(sideControl(m, 'L'), "#000000");
    simulator_.changeControl(sideControl(m, 'R'), "#000000");
  }
  if (!isPresent("Spout/Helix Left")) simulator_.changeControl("spoutHelixLeft", "#000000");
  if (!isPresent("Spout/Helix Right")) simulator_.changeControl("spoutHelixRight", "#000000");
  if (!isPresent("Dove Left")) simulator_.changeControl("doveLeft", "#000000");
  if (!isPresent("Dove Right")) simulator_.changeControl("doveRight", "#000000");
  // Only the two group names keep the group lit. A record for a single peacock fixture does not;
  // its colour is applied later in the batch, after this reset.
  if (!isPresent("Peacock") && !isPresent("Peacock Lights")) {
    simulator_.changeControl("peacockGroup", "#000000");
  }
  if (!isPresent("Back Row")) simulator_.setBackRowColour("#000000");
}

void SimulatorCTL::applyLightRecords(const Json& lightRecords, bool isPlayback,
                                     bool hasPeacockChildren) {
  if (!lightRecords.is_array()) return;
  // The first pass over the records gathers what the second needs to know in advance, so the
  // precedence rules hold wherever a record stands in the list.
  std::set<int> modulesWithSides;
  for (const Json& record : lightRecords) {
    const std::string name = field(record, "module");
    if (auto parsed = parseModuleName(name); parsed && parsed->second) modulesWithSides.insert(parsed->first);
    if (name.rfind("Peacock Light ", 0) == 0 && !field(record, "hex").empty()) hasPeacockChildren = true;
  }
  for (const Json& record : lightRecords) {
    const std::string name = field(record, "module");
    const std::string hex = field(record, "hex");
    if (hex.empty()) continue;  // a record without a colour has nothing to apply
    const std::string colour = hashColour(hex);
    if (auto parsed = parseModuleName(name)) {
      const auto [module, side] = *parsed;
      if (side) {
        simulator_.changeControl(sideControl(module, side), colour);
      } else if (!modulesWithSides.count(module)) {
        simulator_.changeControl(sideControl(module, 'L'), colour);
        simulator_.changeControl(sideControl(module, 'R'), colour);
      }
    } else if (name == "Spout/Helix Left") {
      simulator_.changeControl("spoutHelixLeft", colour);
    } else if (name == "Spout/Helix Right") {
      simulator_.changeControl("spoutHelixRight", colour);
    } else if (name == "Dove Left") {
      simulator_.changeControl("doveLeft", colour);
    } else if (name == "Dove Right") {
      simulator_.changeControl("doveRight", colour);
    } else if (name == "Peacock" || name == "Peacock Lights") {
      // During playback the individual fixtures win over the group.
      if (isPlayback && hasPeacockChildren) continue;
      simulator_.changeControl("peacockGroup", colour);
    } else if (name.size() == 15 && name.rfind("Peacock Light ", 0) == 0 && name[14] >= '1' &&
               name[14] <= '6') {
      // The name counts fixtures from 1 and the controls from 0: "Peacock Light 3" sets pf2.
      simulator_.changeControl("pf" + std::to_string(name[14] - '1'), colour);
    } else if (name == "Back Row") {
      simulator_.setBackRowColour(colour);
    }
  }
}

// The two flags choose the mode. A preview ignores the reset command, playback keeps the running
// water unless a reset comes, and with neither flag the batch is an edit that stills the water
// first, even when it holds no commands.
void SimulatorCTL::applyBatch(const Json& data) {
  const bool isPreview = isTrue(data, "duringWavePreview");
  const bool isPlayback = isTrue(data, "isPlayback");
  ControlSet& controls = simulator_.controls();

  auto zeroWaterControls = [&] {
    for (const std::string& name : WATER_RESET_CONTROLS) {
      // Controls already at zero are skipped, which avoids a needless change signal for each.
      if (controls.number(name) != 0) simulator_.changeControl(name, 0);
    }
  };

  // 1. An edit-mode batch describes a whole column: start from still water.
  if (!isPreview && !isPlayback) {
    zeroWaterControls();
    simulator_.changeControl("helixSpeed", 0.5);
  }

  // 2. Classification.
  bool hasReset = false;
  // Commands are queued by kind so that reset, water, sweeps and lights run in that order however
  // the list mixes them. Within one kind the list order is kept, so the later of two commands for
  // the same control wins.
  std::vector<std::string> waterList;
  std::vector<std::string> sweepList;
  std::vector<ParsedCommand> lightList;
  if (data.is_object() && data.contains("commands") && data["commands"].is_array()) {
    for (const Json& item : data["commands"]) {
      if (!item.is_string()) continue;
      const std::string command = item.get<std::string>();
      const auto parsed = parseCommand(command);
      if (!parsed) continue;
      const int code = parsed->code;
      if (code == 99 && parsed->value == "000") hasReset = true;
      else if (code >= 1 && code <= 20) waterList.push_back(command);
      else if (code == 33 || code == 34) sweepList.push_back(command);
      else if (code >= 700 && code <= 749) {
        if (isDigits(parsed->value)) {
          // Valves are not queued: they are set during this scan, ahead of the reset and the water
          // commands. Any nonzero value opens, so "712-005" opens valve 12, unlike
          // setValveFromCommand, which wants 1.
          simulator_.waveValves().setValveState(code - 700, std::stoi(parsed->value) != 0);
        }
      } else {
        // Everything left over lands here, including codes that are not lights, such as 308 or 99
        // with a value other than "000". Step 6 acts only on its own ranges and passes over the
        // rest.
        lightList.push_back(*parsed);
      }
    }
  }
  const Json lightRecords = data.is_object() && data.contains("lightingCommands")
                                ? data["lightingCommands"]
                                : Json::array();

  // 3. Reset, keeping the lights the batch itself sets.
  if (hasReset && !isPreview) {
    // This matters mostly for playback, since an edit batch has already zeroed the same controls
    // in step 1.
    zeroWaterControls();
    if (!isFalse(data, "resetLightsEnabled")) resetLights(lightRecords);
  }

  // 4, 5.
  for (const std::string& command : waterList) executeCTL(command);
  for (const std::string& command : sweepList) executeSweepCTL(command);

  // 6. Light codes.
  bool hasPeacockChildren = false;
  // Codes run before the light records, so when both set the same control the record has the last
  // word. Examples: 303 sets m3L, 311 sets m3R and 538 sets pf2.
  for (const ParsedCommand& light : lightList) {
    const std::string colour = "#" + light.value;
    if (light.code >= 301 && light.code <= 307) {
      simulator_.changeControl(sideControl(light.code - 300, 'L'), colour);
    } else if (light.code >= 309 && light.code <= 315) {
      simulator_.changeControl(sideControl(light.code - 308, 'R'), colour);
    } else if (light.code >= 536 && light.code <= 541) {
      simulator_.changeControl("pf" + std::to_string(light.code - 536), colour);
      // Passed on to applyLightRecords so that, in playback, a group record does not override
      // fixtures set by code.
      hasPeacockChildren = true;
    }
  }

  // 7. Light records in list order.
  applyLightRecords(lightRecords, isPlayback, hasPeacockChildren);
}

// ---- messages ----------------------------------------------------------------------

std::span<const SimulatorCTL::Route> SimulatorCTL::routes() {
  // The messages the simulator acts on, sorted by type. Apart from
  // setPerformanceMode a message counts only when its target is the water. A
  // type not listed changes nothing: wave_off_preview among them, and
  // audio_state and status_update are not ours.
  static constexpr Route TABLE[] = {
      {"apply_ctl_command", true, &SimulatorCTL::handleApplyCtlCommand},
      {"control_update", true, &SimulatorCTL::handleControlUpdate},
      {"ctl_commands", true, &SimulatorCTL::handleCtlCommands},
      {"peacock_lighting", true, &SimulatorCTL::handlePeacockLighting},
      {"reset_all", true, &SimulatorCTL::handleResetAll},
      {"reset_animation", true, &SimulatorCTL::handleResetAnimation},
      {"reset_fountain", true, &SimulatorCTL::handleResetFountain},
      {"setPerformanceMode", false, &SimulatorCTL::handleSetPerformanceMode},
      {"set_module_lighting", true, &SimulatorCTL::handleSetModuleLighting},
      {"show_brightness_dialog", true, &SimulatorCTL::handleShowBrightnessDialog},
      {"stop_playback", true, &SimulatorCTL::handleStopPlayback},
      {"water_cell_update", true, &SimulatorCTL::handleWaterCellUpdate},
      {"water_sync", true, &SimulatorCTL::handleWaterSync},
      {"wave_animation", true, &SimulatorCTL::handleWaveAnimation},
      {"wave_stop", true, &SimulatorCTL::handleWaveStop},
  };
  // Checked at compile time, because a misplaced row would make findRoute miss types without any
  // error. The order is by character code: "setPerformanceMode" comes before "set_module_lighting"
  // because 'P' sorts before '_'.
  static_assert(std::is_sorted(std::begin(TABLE), std::end(TABLE),
                               [](const Route& a, const Route& b) { return a.type < b.type; }),
                "the message table is searched by halving: keep it sorted by type");
  return TABLE;
}

const SimulatorCTL::Route* SimulatorCTL::findRoute(std::string_view type) {
  const std::span<const Route> table = routes();
  const auto it = std::lower_bound(table.begin(), table.end(), type,
                                   [](const Route& r, std::string_view t) { return r.type < t; });
  // lower_bound gives the first row not less than the type, which may be a different type or the
  // end of the table, so equality still has to be tested.
  return it != table.end() && it->type == type ? &*it : nullptr;
}

void SimulatorCTL::handleMessage(const Json& message) {
  if (!MessageBus::hasType(message)) return;
  const Route* route = findRoute(message["type"].get_ref<const std::string&>());
  if (!route) return;
  // A missing target reads as an empty string and is dropped as well.
  if (route->isWaterOnly && field(message, "target") != "water") return;
  // A message without data gets an empty object, so handlers can look up keys without first
  // testing whether data was sent.
  const Json data = message.contains("data") ? message["data"] : Json::object();
  (this->*route->handler)(message, data);
}

void SimulatorCTL::handleSetPerformanceMode(const Json&, const Json& data) {
  simulator_.setPerformanceMode(field(data, "mode"));
}

void SimulatorCTL::handleStopPlayback(const Json&, const Json&) {
  // The stop is sent over the bus as an ordinary all-off wave instead of acting on the curtain
  // directly. The target is set because the wave_animation route takes only messages for the
  // water.
  bus_.post(Json{{"type", "wave_animation"},
                 {"target", "water"},
                 {"source", "stop_playback"},
                 {"data",
                  {{"action1", {{"modules", Json::array()}, {"group", "all"}, {"action", "all-off"}}},
                   {"action2", Json::object()},
                   {"duration", 0}}}});
}

void SimulatorCTL::handleApplyCtlCommand(const Json& message, const Json& data) {
  const std::string source = field(message, "source");
  // Only these three sources may move a valve through this message; others are dropped without a
  // log entry.
  if (source != "r25_import_sequence" && source != "wave_builder_off" && source != "wave_off") return;
  const Json address = data.contains("address") ? data["address"] : Json();
  // An address that is neither a number nor all digits leaves -1, which fails the range test and
  // is logged with the rest.
  int code = -1;
  if (address.is_number()) code = address.get<int>();
  else if (address.is_string() && isDigits(address.get<std::string>())) code = std::stoi(address.get<std::string>());
  if (code < 700 || code > 749) {
    Log::warn("Invalid CTL address for wave valve: " + address.dump());
    return;
  }
  // A missing value is passed as null, which closes the valve.
  setValveFromCommand(code, data.contains("value") ? data["value"] : Json());
}

void SimulatorCTL::handleCtlCommands(const Json&, const Json& data) { applyBatch(data); }

void SimulatorCTL::handleResetAll(const Json&, const Json&) { simulator_.resetAll(); }

void SimulatorCTL::handleResetFountain(const Json&, const Json&) { simulator_.resetFountain(); }

void SimulatorCTL::handleResetAnimation(const Json&, const Json&) {
  // Signals a change for each control, even one already at zero, unlike the zeroing in applyBatch.
  for (const std::string& name : WATER_RESET_CONTROLS) simulator_.changeControl(name, 0);
}

void SimulatorCTL::handleWaterSync(const Json&, const Json& data) {
  if (data.contains("columnValues") && data["columnValues"].is_object()) {
    for (const auto& [name, value] : data["columnValues"].items()) {
      // Null leaves the control as it is, whereas water_cell_update takes null as 0.
      if (!value.is_null()) simulator_.changeControl(name, value);
    }
  }
}

void SimulatorCTL::handleWaterCellUpdate(const Json&, const Json& data) {
  const std::string controlId = field(data, "controlId");
  Json value = data.contains("value") ? data["value"] : Json();
  // A cleared cell, null or empty text, means off.
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) value = 0;
  if (!controlId.empty()) simulator_.changeControl(controlId, value);
}

void SimulatorCTL::handleControlUpdate(const Json&, const Json& data) {
  const std::string controlId = field(data, "controlType");
  if (!controlId.empty()) simulator_.changeControl(controlId, data.contains("value") ? data["value"] : Json());
}

void SimulatorCTL::handleSetModuleLighting(const Json&, const Json& data) {
  const std::string moduleId = field(data, "moduleId");
  if (moduleId.empty() || (!data.contains("leftRGB") && !data.contains("rightRGB"))) {
    Log::warn("💡 Missing required data in set_module_lighting: " + data.dump());
    return;
  }
  // Lower-casing lets "Module3" and "module3" both pass. The test that follows wants exactly seven
  // characters, ending in a digit from 1 to 7.
  std::string lower = moduleId;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() != 7 || lower.compare(0, 6, "module") != 0 || lower[6] < '1' || lower[6] > '7') {
    Log::warn("💡 Invalid moduleId format: " + moduleId);
    return;
  }
  const int module = lower[6] - '0';
  // Each side is set only if it was sent, so a message with one colour leaves the other side
  // alone.
  if (data.contains("leftRGB")) simulator_.changeControl(sideControl(module, 'L'), data["leftRGB"]);
  if (data.contains("rightRGB")) simulator_.changeControl(sideControl(module, 'R'), data["rightRGB"]);
}

void SimulatorCTL::handlePeacockLighting(const Json&, const Json& data) {
  if (data.contains("parent") && data["parent"].is_object()) {
    const std::string hex = field(data["parent"], "hex");
    // The group goes first so that the single fixtures below are applied on top of it.
    if (!hex.empty()) simulator_.changeControl("peacockGroup", hashColour(hex));
  }
  if (data.contains("children") && data["children"].is_array()) {
    for (const Json& child : data["children"]) {
      // A missing or non-numeric lightNum becomes 0, which the range test rejects. Numbers start
      // at 1, so lightNum 3 sets pf2.
      const int lightNum = child.contains("lightNum") && child["lightNum"].is_number() ? child["lightNum"].get<int>() : 0;
      const std::string hex = field(child, "hex");
      if (lightNum >= 1 && lightNum <= 6 && !hex.empty()) {
        simulator_.changeControl("pf" + std::to_string(lightNum - 1), hashColour(hex));
      }
    }
  }
}

void SimulatorCTL::handleWaveAnimation(const Json&, const Json& data) {
  const auto result =
      simulator_.curtainSystem().startWave(data, simulator_.nowSec(), simulator_.particlePools().curtain);
  // The cycle length is announced only when startWave asks for it. The announcement has no row in
  // the route table, so this class does not react to it.
  if (result.shouldReportCycle) {
    bus_.post(Json{{"type", "wave_cycle_length"}, {"data", {{"cycleLength", result.cycleLength}}}});
  }
}

void SimulatorCTL::handleWaveStop(const Json&, const Json&) { simulator_.curtainSystem().stopWave(); }

void SimulatorCTL::handleShowBrightnessDialog(const Json&, const Json&) {
  // The callback is optional; while none is set the message has no effect.
  if (onShowBrightnessDialog) onShowBrightnessDialog();
}

}  // namespace tival
