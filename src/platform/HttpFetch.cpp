/*
 * Runs GET and POST requests through one network manager. Each request gets its own reply, whose
 * signals fill a shared body buffer after the starting call has returned. Size limits, timers and
 * the cancel function all abort the reply, which leads to its finished handler, the one place
 * where a started request is answered. Those handlers are bound to the HttpFetch, so destroying it
 * ends the requests without an answer.
 */
#include "platform/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace tival {

HttpFetch::HttpFetch(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {}

HttpFetch::~HttpFetch() = default;

// An unusable address is answered before get() returns; otherwise `done` runs later from the event
// loop.
void HttpFetch::get(const std::string& url, Limits limits, Done done) {
  const QUrl address(QString::fromStdString(url));
  if (!address.isValid() || (address.scheme() != "https" && address.scheme() != "http")) {
    if (done) done(std::nullopt);
    return;
  }
  QNetworkRequest request(address);
  request.setRawHeader("Accept", "application/json, text/html;q=0.9");
  request.setTransferTimeout(limits.timeoutMs);
  QNetworkReply* reply = network_->get(request);
  // The answer is read as it arrives, so an oversized one stops early.
  auto body = std::make_shared<std::string>();
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, limits] {
    const QByteArray chunk = reply->readAll();
    // The sum is checked before the chunk is added: with a limit of 1000, 900 bytes held and 200
    // arriving stop the transfer.
    if (static_cast<qint64>(body->size()) + chunk.size() > limits.maxBytes) {
      *tooLarge = true;
      // abort() emits finished before it returns, so the flag has to be set first.
      reply->abort();
      return;
    }
    body->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
  });
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
  // The request's transfer timeout starts over whenever bytes move; this timer does not, so a
  // slowly trickling answer is still cut off after `timeoutMs` in total.
  timer->start(limits.timeoutMs);
  connect(reply, &QNetworkReply::finished, this, [reply, body, tooLarge, done] {
    // The reply is still emitting its signal, so it may only be deleted later.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the status converts to 0 and fails the range check.
    const bool ok = reply->error() == QNetworkReply::NoError && !*tooLarge && status >= 200 && status < 300;
    if (ok) body->append(reply->readAll().toStdString());
    if (done) done(ok ? std::optional<std::string>(std::move(*body)) : std::nullopt);
  });
}

// For an unusable address `answered` has already run on return, and the cancel function does
// nothing.
std::function<void()> HttpFetch::post(const std::string& url, const std::string& body,
                                      const std::vector<std::pair<std::string, std::string>>& headers, Limits limits,
                                      Progress progress, Answered answered) {
  const QUrl address(QString::fromStdString(url));
  if (!address.isValid() || (address.scheme() != "https" && address.scheme() != "http")) {
    if (answered) answered({std::nullopt, "invalid address " + url});
    return [] {};
  }
  QNetworkRequest request(address);
  for (const auto& [name, value] : headers) request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(body));

  // The transfer is given up after `timeoutMs` without any progress either
  // way: a large upload on a slow line goes on as long as it moves.
  auto* idle = new QTimer(reply);
  idle->setSingleShot(true);
  idle->start(limits.timeoutMs);
  // Why the transfer was stopped here, when it was.
  auto stopped = std::make_shared<std::string>();
  auto received = std::make_shared<std::string>();
  connect(reply, &QNetworkReply::readyRead, reply, [reply, received, stopped, limits, idle] {
    idle->start(limits.timeoutMs);
    const QByteArray chunk = reply->readAll();
    if (static_cast<qint64>(received->size()) + chunk.size() > limits.maxBytes) {
      *stopped = "the server's answer is larger than " + std::to_string(limits.maxBytes / 1024) + " KB";
      // The reason is stored before abort(), because the finished handler reads it during that
      // call.
      reply->abort();
      return;
    }
    received->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
  });
  connect(reply, &QNetworkReply::uploadProgress, this, [progress, idle, limits](qint64 sent, qint64 total) {
    idle->start(limits.timeoutMs);
    if (progress) progress(sent, total);
  });
  // The time is rounded to whole seconds for the message: 4600 ms reads as 5 s.
  connect(idle, &QTimer::timeout, reply, [reply, stopped, limits] {
    *stopped = "no answer from the server for " + std::to_string((limits.timeoutMs + 500) / 1000) + " s";
    reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [reply, received, stopped, answered] {
    reply->deleteLater();
    Answer answer;
    // An HTTP answer of any status carries a body; anything else is a failure.
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // A recorded reason wins over the reply's own state, which after abort() shows just a
    // cancelled operation and may already hold a status.
    if (!stopped->empty()) {
      answer.error = *stopped;
    } else if (hasStatus && reply->error() != QNetworkReply::OperationCanceledError) {
      // A 404 lands here as well: Qt reports it as an error, but it has a status and its body is
      // passed on.
      received->append(reply->readAll().toStdString());
      answer.body = std::move(*received);
    } else {
      answer.error = reply->error() == QNetworkReply::OperationCanceledError ? std::string("cancelled")
                                                                            : reply->errorString().toStdString();
    }
    if (answered) answered(std::move(answer));
  });
  // The caller may keep this function longer than the reply lives: the guard turns null once the
  // reply is deleted, and a finished one is left alone. It must be called on the reply's thread.
  return [guard = QPointer<QNetworkReply>(reply), stopped] {
    if (guard && guard->isRunning()) {
      *stopped = "cancelled";
      guard->abort();
    }
  };
}

}  // namespace tival
