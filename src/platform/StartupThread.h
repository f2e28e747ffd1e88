#pragma once
#include <functional>

namespace tival {

// Runs `work` on a new thread with an 8 MiB stack and waits for it. When the
// thread cannot be created the process aborts with "unable to create thread
// with 8MiB stack"; when `work` throws, the host prints that building the
// application context panicked and exits with status 101.
void runOnLargeStackThread(const std::function<void()>& work);

}  // namespace tival
