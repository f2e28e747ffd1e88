#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The controller's vocabulary: every command code of the fountain, keyed the
// way the grid names things (row labels, speed names, wave targets). The
// generator, the review window, the playback engine and the simulator all
// read these same tables.

namespace tival {

inline constexpr std::string_view RESET_COMMAND = "099-000";
inline constexpr std::string_view ALL_WAVES_OFF_COMMAND = "255-000";

// "CCC-VVV": the code zero-padded to three digits, the value to at least
// three (timer values of 1000 and more keep all their digits).
std::string numericCommand(int code, long long value);
// "CCC-RRGGBB" with upper-case hexadecimal digits.
std::string colorCommand(int code, std::uint32_t rgb);

// --- Water rows -----------------------------------------------------------

struct WaterCommandEntry {
  std::string_view label;
  int code;
  int offValue;     // value of level 0
  int firstLevel;   // value of level 1; levels 2..5 follow on
};
inline constexpr std::array<WaterCommandEntry, 18> WATER_FWC_COMMANDS = {{
    {"Ring 1 -> A", 1, 16, 17},      {"Ring 1 -> B", 1, 32, 33},
    {"Ring 3 -> A", 3, 16, 17},      {"Ring 3 -> B", 3, 32, 33},
    {"Ring 4 -> A", 4, 16, 17},      {"Ring 4 -> B", 4, 32, 33},
    {"Ring 5 -> A", 5, 16, 17},      {"Ring 5 -> B", 5, 32, 33},
    {"Candelabra -> A", 8, 16, 17},  {"Candelabra -> B", 8, 32, 33},
    {"Sweeps -> A", 6, 16, 17},      {"Sweeps -> B", 6, 32, 33},
    {"Peacock", 10, 0, 1},           {"Helix", 11, 0, 1},
    {"Spout", 7, 32, 33},            {"Doves", 13, 0, 1},
    {"Bazookas", 7, 16, 17},         {"Curtain", 9, 16, 17},
}};

const WaterCommandEntry* findWaterCommands(std::string_view label);
// The command for a level 0..5 of the row, or nothing (no entry, bad level).
std::optional<std::string> waterCommand(std::string_view label, int level);

// --- Sweeps -----------------------------------------------------------------

// Index = the speed number stored in the Speed row; "Pause" has no number.
inline constexpr std::array<std::string_view, 8> SPEED_NAMES = {
    "Stop", "Largo", "Adagio", "Andante", "Moderato", "Allegretto", "Allegro", "Presto"};
inline constexpr std::string_view PAUSE_SPEED_NAME = "Pause";

struct SweepValueEntry {
  std::string_view speedName;
  int shortValue;
  int longValue;
};
inline constexpr std::array<SweepValueEntry, 9> SWEEPS_COMMANDS = {{
    {"Stop", 0, 0},         {"Pause", 8, 8},      {"Largo", 17, 18},
    {"Adagio", 33, 34},     {"Andante", 49, 50},  {"Moderato", 65, 66},
    {"Allegretto", 81, 82}, {"Allegro", 97, 98},  {"Presto", 113, 114},
}};
inline constexpr int SWEEP_TOGETHER_CODE = 33;
inline constexpr int SWEEP_OPPOSED_CODE = 34;

// Direction 'T'/'O', a speed name and distance 'S'/'L'; nothing when any
// part has no entry.
std::optional<std::string> sweepCommand(char direction, std::string_view speedName, char distance);
// The sweep command for the values in force (0 for a value not set yet):
// speed '0' stops the sweeps, opposed when the direction is 'O', together
// otherwise (a stop needs no direction or distance); any other speed needs
// all three. The export and playback both decide by this.
std::optional<std::string> sweepStateCommand(char speed, char direction, char distance);
// The speed name of a stored speed '0'..'7', or nothing.
std::optional<std::string_view> speedName(char speed);

// --- Wave valves ------------------------------------------------------------

struct WaveTargetEntry {
  std::string_view target;  // "1".."7" for a wave module, else a group name
  int code;
};
inline constexpr std::array<WaveTargetEntry, 14> WAVE_CHART = {{
    {"1", 217}, {"2", 218}, {"3", 219}, {"4", 220}, {"5", 221}, {"6", 222}, {"7", 232},
    {"all", 255}, {"all-a", 249}, {"all-b", 250}, {"left", 251}, {"right", 252},
    {"odd", 253}, {"even", 254},
}};
std::optional<int> waveTargetCode(std::string_view target);

struct WaveActionValueEntry {
  std::string_view key;  // action and direction joined by "-"
  int value;
};
inline constexpr std::array<WaveActionValueEntry, 18> WAVE_ACTION_VALUES = {{
    {"wave-ltr", 16},         {"wave-rtl", 32},         {"wave-both", 48},
    {"wave-hold-ltr", 80},    {"wave-hold-rtl", 96},    {"wave-hold-both", 112},
    {"wave-remove-ltr", 145}, {"wave-remove-rtl", 161}, {"wave-remove-both", 177},
    {"singular-ltr", 272},    {"singular-rtl", 288},    {"singular-both", 304},
    {"all-on-ltr", 1},        {"all-on-rtl", 1},        {"all-on-both", 1},
    {"all-off-ltr", 0},       {"all-off-rtl", 0},       {"all-off-both", 0},
}};
inline constexpr int PULSATE_VALUE_OFFSET = 2;
inline constexpr int WAVE_DURATION_TIMER_CODE = 90;
inline constexpr int PULSATE_TIMER_CODE = 89;

// The value of an action in a direction. "all-on" and "all-off" have their
// fixed values whatever the direction; the four movement actions need a
// direction other than "none" and add the pulsate offset when pulsating.
std::optional<int> waveActionValue(std::string_view action, std::string_view direction,
                                   bool isPulsating);

// Wave module of a water row (rings, sweeps, candelabra), used when a running
// "all-off" wave silences the water rows it targets.
std::optional<int> waterRowWaveModule(std::string_view label);
// Whether a wave group covers the water row (module `module`, label `label`).
bool waveGroupCoversRow(std::string_view group, int module, std::string_view label);

// --- Lights -------------------------------------------------------------------

struct LightCodeEntry {
  std::string_view label;
  int code;
};
// Module heads and the stand-alone lights.
inline constexpr std::array<LightCodeEntry, 13> LIGHTING_CODE_MAP = {{
    {"Module 1", 17}, {"Module 2", 18}, {"Module 3", 19}, {"Module 4", 20},
    {"Module 5", 21}, {"Module 6", 22}, {"Module 7", 23}, {"Peacock Lights", 27},
    {"Spout/Helix Left", 542}, {"Spout/Helix Right", 543}, {"Dove Left", 544},
    {"Dove Right", 545}, {"Back Row", 57},
}};
// Module number (1..7) → colour code of its head.
inline constexpr std::array<int, 8> MODULE_LIGHT_MAP = {0, 17, 18, 19, 20, 21, 22, 23};
inline constexpr std::array<LightCodeEntry, 14> MODULE_CHILD_CODES = {{
    {"Module 1 - Left Side", 301},  {"Module 1 - Right Side", 309},
    {"Module 2 - Left Side", 302},  {"Module 2 - Right Side", 310},
    {"Module 3 - Left Side", 303},  {"Module 3 - Right Side", 311},
    {"Module 4 - Left Side", 304},  {"Module 4 - Right Side", 312},
    {"Module 5 - Left Side", 305},  {"Module 5 - Right Side", 313},
    {"Module 6 - Left Side", 306},  {"Module 6 - Right Side", 314},
    {"Module 7 - Left Side", 307},  {"Module 7 - Right Side", 315},
}};
inline constexpr std::array<LightCodeEntry, 6> PEACOCK_CHILD_CODES = {{
    {"Light 1", 536}, {"Light 2", 537}, {"Light 3", 538},
    {"Light 4", 539}, {"Light 5", 540}, {"Light 6", 541},
}};
// Gradient (fade) timer codes: the colour code + 100. The peacock lights
// "Light 1".."Light 6" have none.
inline constexpr std::array<LightCodeEntry, 27> GRADIENT_TIMER_MAP = {{
    {"Module 1", 117}, {"Module 2", 118}, {"Module 3", 119}, {"Module 4", 120},
    {"Module 5", 121}, {"Module 6", 122}, {"Module 7", 123},
    {"Module 1 - Left Side", 401},  {"Module 1 - Right Side", 409},
    {"Module 2 - Left Side", 402},  {"Module 2 - Right Side", 410},
    {"Module 3 - Left Side", 403},  {"Module 3 - Right Side", 411},
    {"Module 4 - Left Side", 404},  {"Module 4 - Right Side", 412},
    {"Module 5 - Left Side", 405},  {"Module 5 - Right Side", 413},
    {"Module 6 - Left Side", 406},  {"Module 6 - Right Side", 414},
    {"Module 7 - Left Side", 407},  {"Module 7 - Right Side", 415},
    {"Peacock Lights", 127},
    {"Spout/Helix Left", 642}, {"Spout/Helix Right", 643},
    {"Dove Left", 644}, {"Dove Right", 645}, {"Back Row", 157},
}};

// Colour code of a light row (heads, sides, peacock lights, green rows),
// accepting the older label variants "Peacock Light N" and "Doves Left/Right".
std::optional<int> lightColorCode(std::string_view label);
std::optional<int> gradientTimerCode(std::string_view label);

}  // namespace tival
