// Feeds arbitrary bytes to the range file import and pastes whatever it
// accepts at two places of a short grid (one near the end, so entries land
// outside it). Any crash or sanitizer report is a fault.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "support/EditorHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tival;
  silenceLogOnce();
  EditorHarness h(5.0);
  RangeTransfer& ranges = h.editor.ranges();
  if (ranges.importRangeText(std::string(reinterpret_cast<const char*>(data), size))) {
    ranges.pasteRangeAt(3);
    ranges.pasteRangeAt(h.state.gridEls.cols() - 2);
    h.editor.undo();
  }
  return 0;
}
