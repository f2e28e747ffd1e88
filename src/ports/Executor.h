#pragma once
#include <functional>

namespace tival {

// Runs work off the calling thread (the host's background task pool).
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void run(std::function<void()> task) = 0;
};

// Runs each task at once on the calling thread (tests, headless tools).
class InlineExecutor final : public Executor {
 public:
  void run(std::function<void()> task) override { task(); }
};

}  // namespace tival
