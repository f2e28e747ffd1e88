#pragma once
#include <QObject>
#include <functional>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace tival {

// One-shot HTTP GETs for the program's small downloads (the palette
// website's pages). The request runs asynchronously; the answer comes back
// on the UI thread: the body of a successful (2xx) answer, or nothing for a
// failure, a non-success status, a timeout or a body larger than the limit
// (the transfer is stopped as soon as it passes it). Nothing waits on it.
class HttpFetch : public QObject {
  Q_OBJECT
 public:
  struct Limits {
    int timeoutMs = 5000;
    qint64 maxBytes = 2 * 1024 * 1024;
  };
  using Done = std::function<void(std::optional<std::string> body)>;

  explicit HttpFetch(QObject* parent = nullptr);
  ~HttpFetch() override;

  void get(const std::string& url, Limits limits, Done done);

 private:
  QNetworkAccessManager* network_;
};

}  // namespace tival
