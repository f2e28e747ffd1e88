// Feeds arbitrary bytes to both wave sequence CSV readers (the importer's and
// the builder's Load CSV) and checks what they accept: every command is a
// valve address 700..749 with its code, steps are numbered from 1, builder
// cells hold only blank, '0' or '1', and the builder's grid writes out and
// reads back as the same file. Any crash, sanitizer report or broken rule is
// a fault.
#include <cstdint>
#include <string>
#include <string_view>

#include "document/WaveSequenceCsv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tival;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const WaveSequenceRead read = readWaveSequenceCsv(text);
  if (read.sequence.has_value() == !read.error.empty()) __builtin_trap();
  if (read.sequence) {
    int number = 0;
    for (const WaveSequenceStep& step : read.sequence->steps) {
      if (step.stepNumber != ++number || step.commands.empty()) __builtin_trap();
      for (const WaveStepCommand& c : step.commands)
        if (c.address < WAVE_ADDRESS_FIRST || c.address > WAVE_ADDRESS_LAST ||
            c.text != std::to_string(c.address) + (c.value ? "-001" : "-000"))
          __builtin_trap();
    }
  }
  const WaveBuilderLoad load = loadWaveBuilderCsv(text);
  if (load.grid) {
    for (const WaveBuilderRow& row : *load.grid)
      for (char v : row)
        if (v != 0 && v != '0' && v != '1') __builtin_trap();
    const std::string written = writeWaveSequenceCsv(*load.grid);
    const WaveBuilderLoad again = loadWaveBuilderCsv(written);
    if (again.grid && writeWaveSequenceCsv(*again.grid) != written) __builtin_trap();
  }
  return 0;
}
