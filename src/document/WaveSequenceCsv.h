#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tival {

// The wave valves: valve v (0..49) has the controller address 700 + v.
inline constexpr int WAVE_VALVE_COUNT = 50;
inline constexpr int WAVE_ADDRESS_FIRST = 700;
inline constexpr int WAVE_ADDRESS_LAST = 749;
// Wave sequence CSV files are a few kilobytes; larger ones are refused
// before they are read.
inline constexpr std::uintmax_t MAX_WAVE_CSV_BYTES = 16u * 1024u * 1024u;

// --- The importer's reading (one step per click on the Wave row) ------------------

// One valve switch of a step: address 700..749, value 0 (close) or 1 (open)
// and its command text ("700-000" / "700-001").
struct WaveStepCommand {
  int address = 0;
  int value = 0;
  std::string text;
  bool operator==(const WaveStepCommand&) const = default;
};

struct WaveSequenceStep {
  int stepNumber = 0;  // 1, 2, 3 ... in file order
  std::vector<WaveStepCommand> commands;
  // The command texts joined by single blanks (a cell's `waveCtl`).
  std::string ctlText() const;
  bool operator==(const WaveSequenceStep&) const = default;
};

struct WaveSequence {
  std::vector<std::string> headers;       // line 1: the valve labels
  std::vector<std::string> ctlAddresses;  // line 2: the addresses as written
  std::vector<WaveSequenceStep> steps;
  int totalSteps() const { return static_cast<int>(steps.size()); }
  bool operator==(const WaveSequence&) const = default;
};

// A sequence, or the reason it cannot be imported (the text shown after
// "Error importing sequence: ").
struct WaveSequenceRead {
  std::optional<WaveSequence> sequence;
  std::string error;
};

// Reads a wave sequence CSV with the importer's checks.
WaveSequenceRead readWaveSequenceCsv(std::string_view text);

// --- The sequence builder's grid ---------------------------------------------------

inline constexpr int WAVE_BUILDER_ROWS = 100;

// A builder cell: blank (no change), '0' (close) or '1' (open).
using WaveBuilderRow = std::array<char, WAVE_VALVE_COUNT>;  // 0, '0' or '1'
using WaveBuilderGrid = std::array<WaveBuilderRow, WAVE_BUILDER_ROWS>;

// The CSV the builder exports: both header lines, then the rows holding a
// 0 or 1, each with exactly 50 cells; every line ends with a line feed.
std::string writeWaveSequenceCsv(const WaveBuilderGrid& grid);

// The builder's Load CSV: the grid, or the whole message to show
// ("CSV file must have at least 2 header rows and 1 data row.").
struct WaveBuilderLoad {
  std::optional<WaveBuilderGrid> grid;
  std::string error;
};
WaveBuilderLoad loadWaveBuilderCsv(std::string_view text);

}  // namespace tival
