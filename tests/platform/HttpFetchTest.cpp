// The small-download path against a local server started by the test.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "colour/ThemePalettes.h"
#include "colour/view/ExtendedPaletteWindow.h"
#include "platform/HttpFetch.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

// Answers by path: /good (palettes as JSON), /page (a web page), /404, /slow
// (never answers), /big (50 MB, streamed), /garbage (binary bytes).
class LocalServer : public QObject {
 public:
  LocalServer() {
    // With no port given the system picks a free one, so test runs side by side don't collide;
    // url() reads the chosen port back.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
      }
    });
  }
  std::string url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }

 private:
  static QByteArray reply(const QByteArray& status, const QByteArray& type, const QByteArray& body) {
    // The body's length is counted here, so the client knows when the answer is complete before
    // the connection closes.
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  void answer(QTcpSocket* s) {
    const QByteArray request = s->readAll();
    // The request line reads "GET /good HTTP/1.1", so the second word is the path. value(1) gives
    // an empty array when there is no second word, and the request then goes unanswered like
    // /slow.
    const QByteArray path = request.split(' ').value(1);
    if (path == "/good") {
      s->write(reply("200 OK", "application/json",
                     R"({"palettes":[{"title":"Local","colors":["#112233","445566"]}]})"));
    } else if (path == "/page") {
      s->write(reply("200 OK", "text/html", "<div class='palette'><i data-color='#abcdef'></i></div>"));
    } else if (path == "/404") {
      s->write(reply("404 Not Found", "text/plain", "missing"));
    } else if (path == "/big") {
      s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 52428800\r\n\r\n");
      // Both are shared pointers because the handler below runs long after answer() has returned.
      // It holds them until the socket is gone.
      auto chunk = std::make_shared<QByteArray>(1 << 20, 'x');
      auto sent = std::make_shared<int>(0);
      connect(s, &QTcpSocket::bytesWritten, s, [s, chunk, sent] {
        // The next 1 MiB goes out only when the socket's buffer has drained, so the body is never
        // held in memory as a whole and a client that hangs up stops the stream.
        if (s->bytesToWrite() == 0 && *sent < 50) {
          ++*sent;
          s->write(*chunk);
        }
      });
      s->write(*chunk);
      // Returning here skips the disconnect below, which would close the connection after the
      // first chunk.
      return;
    } else if (path == "/garbage") {
      // The explicit length is needed because the first byte is zero; read as a C string, the body
      // would be empty.
      s->write(reply("200 OK", "text/html", QByteArray("\x00\xff\xfe<<{\x01", 8)));
    } else {
      return;  // /slow: never answers
    }
    // Qt sends what is still buffered before it closes, so the reply written above is not cut off.
    s->disconnectFromHost();
  }
  QTcpServer server_;
};

struct Fetched {
  bool done = false;
  std::optional<std::string> body;
};

// Turns the asynchronous get() into a plain call by running the event loop until the callback has
// fired. The server lives on the same thread, so it can answer only while this loop runs. The
// callback writes into the local f, so the wait has to outlast the request's own limits.
Fetched fetch(HttpFetch& http, const std::string& url, HttpFetch::Limits limits = {}) {
  Fetched f;
  http.get(url, limits, [&f](std::optional<std::string> body) {
    f.body = std::move(body);
    f.done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&f] { return f.done; }, 10000)) << url;
  return f;
}

TEST(HttpFetch, AnswersFailuresTimeoutsAndLimits) {
  LocalServer server;
  HttpFetch http;
  Fetched good = fetch(http, server.url("/good"));
  ASSERT_TRUE(good.body);
  EXPECT_EQ(parsePaletteAnswer(*good.body, "popular").size(), 2u);
  EXPECT_FALSE(fetch(http, server.url("/404")).body);
  // The short first limit has to end this request, as the server stays silent; without it the wait
  // in fetch() would run out.
  EXPECT_FALSE(fetch(http, server.url("/slow"), {300, 1 << 20}).body);
  EXPECT_FALSE(fetch(http, server.url("/big")).body);  // stopped past 2 MiB
  Fetched garbage = fetch(http, server.url("/garbage"));
  // Binary bytes with status 200 are a successful download; it is the parser that finds no
  // palettes in them.
  ASSERT_TRUE(garbage.body);
  EXPECT_TRUE(parsePaletteAnswer(*garbage.body, "popular").empty());
  EXPECT_FALSE(fetch(http, "file:///etc/passwd").body);  // only the web
  EXPECT_FALSE(fetch(http, "http://127.0.0.1:1/refused").body);
}

TEST(HttpFetch, ThePalettePaneShowsTheSitesPalettesOrTheBuiltInOnes) {
  LocalServer server;
  HttpFetch http;
  MemorySettingsStore settings;
  QWidget window;
  window.resize(1200, 900);
  std::string path = "/good";
  ExtendedPaletteWindow popup(
      settings, {}, {},
      [&](const std::string&, std::function<void(std::optional<std::string>)> done) {
        // The lambda ignores the theme it is asked for and reads path at call time, so the test
        // steers each request by changing that variable.
        http.get(server.url(path.c_str()), {300, 2 << 20}, std::move(done));
      },
      &window);
  window.show();
  popup.showNearPointer(QPoint(10, 10));
  // Checked before the event loop runs again, so no answer can have arrived yet.
  EXPECT_EQ(popup.themeNote()->text(), "Loading popular palettes...");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popup.themeCards()->findChildren<QPushButton*>("paletteBlock").isEmpty(); },
                              5000));
  auto blocks = popup.themeCards()->findChildren<QPushButton*>("paletteBlock");
  EXPECT_EQ(blocks.size(), 2);
  EXPECT_EQ(blocks[0]->toolTip(), "#112233 (#112233)");
  // Unreachable, slow or empty answers: the built-in palettes.
  struct Case {
    const char* path;
    int themeIndex;
    const char* firstCard;
  };
  // Each index differs from the one before it, since a combo box signals only a real change;
  // /garbage can use 6 again because /slow moved to 13.
  for (const Case& c : {Case{"/404", 6, "Neon Palette 1"}, Case{"/slow", 13, "Red Palette 1"},
                        Case{"/garbage", 6, "Neon Palette 1"}}) {
    // Set before the index changes, because that change is what starts the request.
    path = c.path;
    popup.themeList()->setCurrentIndex(c.themeIndex);
    // The note may still show the text of the case before, so the first card's label has to match
    // as well.
    auto shown = [&] {
      const auto cards = popup.themeCards()->findChildren<QWidget*>("paletteCard");
      return popup.themeNote()->text() == "Using curated palettes" && !cards.isEmpty() &&
             cards.front()->findChild<QLabel*>()->text() == c.firstCard;
    };
    ASSERT_TRUE(QTest::qWaitFor(shown, 5000)) << c.path;
    QTest::qWait(20);  // the previous cards go at the next turn of the loop
    EXPECT_EQ(popup.themeCards()->findChildren<QWidget*>("paletteCard").size(), 30) << c.path;
  }
}

}  // namespace
}  // namespace tival
