#pragma once
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  // A POST of `body` with the given headers. The answer's body arrives
  // whatever its HTTP status (the caller judges it); `error` is set instead
  // when no answer came: the connection failed, nothing moved either way
  // for the limit's time, the answer
  // passed the size limit, the transfer was cancelled. Redirects are
  // followed only within the same scheme, host and port; certificates are
  // verified. Returns a function that cancels the transfer (harmless once
  // it has ended).
  struct Answer {
    std::optional<std::string> body;
    std::string error;
  };
  using Answered = std::function<void(Answer answer)>;
  using Progress = std::function<void(qint64 sent, qint64 total)>;
  std::function<void()> post(const std::string& url, const std::string& body,
                             const std::vector<std::pair<std::string, std::string>>& headers, Limits limits,
                             Progress progress, Answered answered);

 private:
  QNetworkAccessManager* network_;
};

}  // namespace tival
