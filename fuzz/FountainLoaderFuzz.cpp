// Feeds arbitrary bytes to the fountain file loader, every way a file comes
// in (cell by cell through the fast reader and through the reference
// reader, and as a parsed tree), then saves the result and exports it. The
// two readers must agree on the report. Any crash, sanitizer report or failed check here is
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
  {
    State other;
    setDuration(other, 5.0);
    build(other);
    const LoadReport reference = loadFountainTextIntoState(other, text, DocumentParser::Reference);
    auto notJson = [](const LoadReport& r) { return !r.issues.empty() && r.issues.front().rfind("not JSON: ", 0) == 0; };
    if (notJson(reference) != notJson(streamed) || reference.isUsable != streamed.isUsable) std::abort();
    if (!notJson(reference) && (reference.issues != streamed.issues || reference.cellsApplied != streamed.cellsApplied))
      std::abort();
  }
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
