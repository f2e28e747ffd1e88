// Feeds arbitrary bytes to the fountain file loader, both ways a file comes
// in (cell by cell while parsing, and as a parsed tree), then saves the
// result and exports it. Any crash, sanitizer report or failed check here is
// a fault; the inputs found are kept as regular tests in
// tests/document/FountainCorpusTest.cpp.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzSupport.h"
#include "ctl/CTLGenerator.h"
#include "document/FountainFiles.h"
#include "document/GridModel.h"
#include "document/HostFS.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tival;
  silenceLogOnce();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  State state;
  setDuration(state, 5.0);
  build(state);
  const LoadReport streamed = loadFountainTextIntoState(state, text);
  CommandCache cache;
  WaveConfigCache waves;
  CTLGenerator(state, cache, waves).generateCTLFile();
  for (int c = 0; c < state.gridEls.cols(); c += 7) CTLGenerator(state, cache, waves).generateColumnCommands(c);

  if (auto tree = parseDocumentJson(text)) {
    State other;
    setDuration(other, 5.0);
    build(other);
    const LoadReport fromTree = loadFountainIntoState(other, *tree);
    if (fromTree.cellsApplied != streamed.cellsApplied) std::abort();
    (void)documentText(*tree);
  }
  return 0;
}
