#include "platform/BlockingFetch.h"

#include <QObject>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>

#include "platform/HttpFetch.h"

namespace tival {
namespace {

// The encoder archive is large: ten minutes and 512 MB at most.
constexpr int DOWNLOAD_TIMEOUT_MS = 10 * 60 * 1000;
constexpr qint64 DOWNLOAD_MAX_BYTES = 512ll * 1024 * 1024;

}  // namespace

std::optional<std::string> fetchWaiting(QObject* context, const std::string& address, std::string* error) {
  if (QThread::currentThread() == context->thread()) {
    if (error) *error = "a download cannot wait on the thread that runs it";
    return std::nullopt;
  }
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> body = answer->get_future();
  QMetaObject::invokeMethod(
      context,
      [context, address, answer] {
        auto* fetch = new HttpFetch(context);
        fetch->get(address, {DOWNLOAD_TIMEOUT_MS, DOWNLOAD_MAX_BYTES},
                   [fetch, answer](std::optional<std::string> received) {
                     answer->set_value(std::move(received));
                     fetch->deleteLater();
                   });
      },
      Qt::QueuedConnection);
  // A little longer than the transfer's own limit, so its answer is the
  // one that counts.
  if (body.wait_for(std::chrono::milliseconds(DOWNLOAD_TIMEOUT_MS + 30000)) != std::future_status::ready) {
    if (error) *error = "no answer from " + address;
    return std::nullopt;
  }
  std::optional<std::string> received = body.get();
  if (!received && error) *error = "the download from " + address + " failed";
  return received;
}

}  // namespace tival
