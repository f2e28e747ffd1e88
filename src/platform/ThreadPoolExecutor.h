#pragma once
#include <QThreadPool>

#include "ports/Executor.h"

namespace tival {

// The host's background task pool.
class ThreadPoolExecutor final : public Executor {
 public:
  explicit ThreadPoolExecutor(QThreadPool* pool = QThreadPool::globalInstance()) : pool_(pool) {}
  void run(std::function<void()> task) override { pool_->start(std::move(task)); }

 private:
  QThreadPool* pool_;
};

}  // namespace tival
