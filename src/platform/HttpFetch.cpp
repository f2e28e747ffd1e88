#include "platform/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace tival {

HttpFetch::HttpFetch(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {}

HttpFetch::~HttpFetch() = default;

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
    if (static_cast<qint64>(body->size()) + chunk.size() > limits.maxBytes) {
      *tooLarge = true;
      reply->abort();
      return;
    }
    body->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
  });
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
  timer->start(limits.timeoutMs);
  connect(reply, &QNetworkReply::finished, this, [reply, body, tooLarge, done] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && !*tooLarge && status >= 200 && status < 300;
    if (ok) body->append(reply->readAll().toStdString());
    if (done) done(ok ? std::optional<std::string>(std::move(*body)) : std::nullopt);
  });
}

}  // namespace tival
