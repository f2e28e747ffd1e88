#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tival {

// A few threads kept for work that is split anew many times a second (a
// frame's tiles, say): run() hands one function to every worker, the
// calling thread included as worker 0, and returns once all of them have
// returned. The helpers sleep between runs; the caller, once its own part
// is done, waits awake for them a short while (AWAKE_WAIT) before it
// sleeps too. Nothing is allocated per run.
class WorkerCrew {
 public:
  using Task = void (*)(void* context, int worker);

  // `workers` counts the calling thread too: 1 runs everything on the caller.
  explicit WorkerCrew(int workers);
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  int size() const { return static_cast<int>(helpers_.size()) + 1; }
  void run(Task task, void* context);

  // The workers a frame should use here: the processor's cores, at most `cap`.
  static int defaultSize(int cap = 4);

 private:
  void helperLoop(int worker);

  static constexpr std::chrono::microseconds AWAKE_WAIT{50};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::uint64_t generation_ = 0;
  // Helpers still at their task; changed under the mutex, read without it
  // while the caller waits awake.
  std::atomic<int> running_{0};
  bool isStopping_ = false;
  Task task_ = nullptr;
  void* context_ = nullptr;
  std::vector<std::thread> helpers_;
};

}  // namespace tival
