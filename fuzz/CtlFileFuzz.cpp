// Feeds arbitrary bytes to the CTL reader and replays whatever it accepts
// against a short show (lines past its end are refused, the rest replayed
// through the fades and both simulators). Any crash or sanitizer report is
// a fault.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "document/GridModel.h"
#include "verify/CtlReplayCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tival;
  silenceLogOnce();
  static State show;
  static const bool isBuilt = [] {
    setDuration(show, 3.0);
    build(show);
    return true;
  }();
  (void)isBuilt;
  (void)checkCtlTextAgainstShow(show, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
