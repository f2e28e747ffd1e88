#pragma once
// What every fuzz target shares.
#include "util/Log.h"

namespace tival {

// The core's diagnostics would drown the fuzzer's own output; they are
// switched off once per process.
inline void silenceLogOnce() {
  static const bool isSilenced = [] {
    Log::setSink({});
    return true;
  }();
  (void)isSilenced;
}

}  // namespace tival
