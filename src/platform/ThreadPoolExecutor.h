#pragma once
#include <QThreadPool>
#include <functional>

#include "util/ErrorBoundary.h"
#include "ports/Executor.h"

namespace tival {

// Starts a job on a Qt thread pool inside the error boundary: an error the
// job throws is logged and recorded instead of ending the program.
inline void startGuarded(QThreadPool* pool, const char* where, std::function<void()> job) {
  pool->start([where, job = std::move(job)] { ErrorBoundary::guardTask(where, job); });
}

// The host's background task pool.
class ThreadPoolExecutor final : public Executor {
 public:
  explicit ThreadPoolExecutor(QThreadPool* pool = QThreadPool::globalInstance()) : pool_(pool) {}
  void run(std::function<void()> task) override { startGuarded(pool_, "background task", std::move(task)); }

 private:
  QThreadPool* pool_;
};

}  // namespace tival
