// The encoder download through the program's own fetch, against a local
// server started by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "host/ChildProcess.h"
#include "host/ScreenRecorder.h"
#include "platform/BlockingFetch.h"
#include "sharing/ZipArchive.h"
#include "util/Sha256.h"

namespace tival {
namespace {
namespace fs = std::filesystem;

// Serves fixed bodies by path, 404 for anything else, and counts requests.
class ArchiveServer : public QObject {
 public:
  // Listens on the loopback address with a port chosen by the system, which url() reads back, so
  // no fixed port has to be free.
  explicit ArchiveServer(std::map<QByteArray, QByteArray> bodies) : bodies_(std::move(bodies)) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* s = server_.nextPendingConnection())
        connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
    });
  }
  std::string url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  int requests = 0;

 private:
  void answer(QTcpSocket* s) {
    ++requests;
    // The request line reads like "GET /good.zip HTTP/1.1", so the second piece between spaces is
    // the path. If there is none, value() gives an empty array, which leads to the 404 answer.
    const QByteArray path = s->readAll().split(' ').value(1);
    auto it = bodies_.find(path);
    const QByteArray status = it == bodies_.end() ? "404 Not Found" : "200 OK";
    const QByteArray body = it == bodies_.end() ? QByteArray("missing") : it->second;
    s->write("HTTP/1.1 " + status + "\r\nContent-Type: application/zip\r\nContent-Length: " +
             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the pending bytes have been sent, so the body is not cut off.
    s->disconnectFromHost();
  }
  std::map<QByteArray, QByteArray> bodies_;
  QTcpServer server_;
};

QByteArray zipOf(const std::string& name, const std::string& bytes) {
  auto archive = buildZipArchive({{name, bytes}}, 6);
  return archive ? QByteArray(reinterpret_cast<const char*>(archive->data()), static_cast<qsizetype>(archive->size()))
                 : QByteArray();
}

class EncoderDownloadThroughQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs at the same time apart, and anything left under that name is
    // removed first.
    root = fs::temp_directory_path() / ("tival-encoder-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "app");
    fs::create_directories(root / "empty");
    // Copied into a string before the variable is changed, since the pointer may not outlive that
    // change; an unset PATH is kept as empty.
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    // No encoder anywhere on the path.
    ::setenv("PATH", (root / "empty").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(root);
  }

  // provideEncoder waits for the fetch, which runs on this (UI) thread: it
  // runs on its own thread while this one turns the event loop.
  std::string provide(std::map<std::string, std::string> settings) {
    ScreenRecorder::Options options;
    options.executableDir = root / "app";
    options.log = options.logError = [](const std::string&) {};
    ScreenRecorder recorder(options);
    recorder.setDownload(
        [settings](const std::string& key) -> std::optional<std::string> {
          auto it = settings.find(key);
          return it == settings.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        [](const std::string& address, std::string* error) { return fetchWaiting(qApp, address, error); });
    // The async policy forces a separate thread. A deferred task would start only on get() and so
    // run on this thread, which must stay free to turn the event loop.
    auto answer = std::async(std::launch::async, [&recorder] { return recorder.provideEncoder(); });
    // Asks with a zero wait, so each look returns at once and events, including those of the fetch
    // and the local server, are handled in between for up to 20 seconds.
    const bool answered = QTest::qWaitFor(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    EXPECT_TRUE(answered);
    return answered ? answer.get() : "no answer";
  }

  fs::path root;
  std::string savedPath;
};

TEST_F(EncoderDownloadThroughQtTest, OnlyThePinnedArchiveIsInstalled) {
  // A small shell script takes the place of the encoder; it exits with 0, so it can really be
  // started at the end.
  const std::string script = "#!/bin/sh\necho 'ffmpeg version local'\nexit 0\n";
  const QByteArray good = zipOf("build/ffmpeg", script);
  const QByteArray tampered = zipOf("build/ffmpeg", "#!/bin/sh\necho tampered\nexit 0\n");
  ArchiveServer server({{"/good.zip", good}, {"/tampered.zip", tampered}});
  // The digest covers the whole archive, not the program inside, so it is known before anything is
  // unpacked.
  const std::string pinned = sha256Hex(std::string_view(good.constData(), static_cast<std::size_t>(good.size())));
  const std::string failed = "FFmpeg failed to install, please install manually.";

  // Neither missing settings nor an address without a digest may cause a download, which the
  // request count of 0 confirms.
  EXPECT_EQ(provide({}), failed);
  EXPECT_EQ(provide({{FFMPEG_DOWNLOAD_ADDRESS_KEY, server.url("/good.zip")}}), failed);
  EXPECT_EQ(server.requests, 0);

  // This archive is fetched, as the count of 1 shows, but its digest differs from the pinned one,
  // so nothing may remain in the app directory.
  EXPECT_EQ(provide({{FFMPEG_DOWNLOAD_ADDRESS_KEY, server.url("/tampered.zip")}, {FFMPEG_DOWNLOAD_SHA256_KEY, pinned}}),
            failed);
  EXPECT_EQ(server.requests, 1);
  EXPECT_TRUE(fs::is_empty(root / "app"));

  EXPECT_EQ(provide({{FFMPEG_DOWNLOAD_ADDRESS_KEY, server.url("/gone.zip")}, {FFMPEG_DOWNLOAD_SHA256_KEY, pinned}}),
            "Failed to download FFmpeg: Failed to download ffmpeg");
  EXPECT_TRUE(fs::is_empty(root / "app"));

  // An empty answer means success. The program lay under build/ in the archive but is installed
  // directly in the app directory.
  EXPECT_EQ(provide({{FFMPEG_DOWNLOAD_ADDRESS_KEY, server.url("/good.zip")}, {FFMPEG_DOWNLOAD_SHA256_KEY, pinned}}), "");
  std::ifstream installed(root / "app" / "ffmpeg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), {}), script);
  EXPECT_FALSE(fs::exists(root / "app" / "ffmpeg_release_temp"));
  std::string error;
  // Starting the installed file proves that it was made executable, which comparing its contents
  // could not show.
  auto version = ChildProcess::start((root / "app" / "ffmpeg").string(), {"-version"}, &error);
  ASSERT_TRUE(version) << error;
  const auto exit = version->wait(&error);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->success());
}

TEST_F(EncoderDownloadThroughQtTest, TheUiThreadIsNeverMadeToWaitForItself) {
  std::string error;
  // Called on the application's own thread, where waiting would block the event loop that the
  // fetch depends on. It has to return with an error instead of hanging.
  EXPECT_FALSE(fetchWaiting(qApp, "http://127.0.0.1:1/x.zip", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tival
