// Share With Others and Submit Song as the menu runs them, against a local
// server started by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <filesystem>
#include <thread>

#include "host/FileService.h"
#include "ports/SettingsStore.h"
#include "sharing/SongSubmission.h"
#include "sharing/view/SongSharing.h"
#include "support/FakeDialogs.h"
#include "support/ZipReader.h"
#include "util/AtomicFile.h"
#include "util/Json.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

// Reads one whole request (headers and Content-Length bytes of body), keeps
// it, and answers with `answer` (nothing: never answers).
class SubmitServer : public QObject {
 public:
  // Read anew for each complete request, so a test sets it before submitting and can change it
  // between submissions.
  std::optional<QByteArray> answer;
  QByteArray request;  // the last complete request, headers and body
  QByteArray body;

  SubmitServer() {
    // No port is given, so the system picks a free one and test processes running side by side do
    // not collide; base() asks for the number afterwards.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        // A request can arrive in several pieces, so each connection gathers its own bytes. The
        // copy held by the lambda keeps the buffer alive between readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          // Splitting at '\n' leaves a '\r' at the end of header lines, which trimmed() takes off
          // the number. Without a Content-Length header the length stays 0 and the request is
          // complete at the blank line.
          const QByteArray head = buffer->left(end);
          qsizetype length = 0;
          for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
          // The 4 is the blank line's "\r\n\r\n": with the head ending at 200 and a length of
          // 1000, nothing is stored until 1204 bytes have come.
          if (buffer->size() < end + 4 + length) return;
          // Stored before the answer is looked at, so a request is recorded even when it gets no
          // reply. The socket then stays open, and the client has to time out or be cancelled.
          request = head;
          body = buffer->mid(end + 4, length);
          if (!answer) return;
          s->write(*answer);
          // Qt closes the socket only after the bytes written above have gone out, so a long
          // answer is not cut short here.
          s->disconnectFromHost();
        });
      }
    });
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  // Content-Length is counted from the body, so an empty body still makes a complete answer, of
  // length 0.
  static QByteArray reply(const QByteArray& body, const QByteArray& status = "200 OK") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  QTcpServer server_;
};

class SongSharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests in parallel processes out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("tival-submit-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(writeFileAtomically(dir / "Show.mp3", std::string(30000, 's')));
    // Stored compact: the package test expects this JSON back indented by two spaces, so the
    // packaged copy is not this file byte for byte.
    ASSERT_TRUE(writeFileAtomically(dir / "Show.fountain", R"({"grid":{},"version":1})"));
    song = (dir / "Show.mp3").string();
    settings.set(SONG_DATABASE_ADDRESS_KEY, server.base());
    settings.set("userEmail", "me@shows.org");
    // The song callback reads the `song` member when it is called, so a test may change or reset
    // it after SetUp. The CTL text and the 187 s are fixed and turn up in the package and the
    // success message.
    sharing = std::make_unique<SongSharing>(SongSharing::Services{
        files, settings, dialogs, [this] { return song; },
        [] { return std::optional<std::string>("CTL text\r\n"); }, [] { return 187.0; },
        // The host's background: a thread, then back on this one.
        [](std::function<void()> work, std::function<void()> then) {
          // The thread holds its own copies of both functions, since it can outlast this call.
          // `then` is queued to the application's thread and runs only while that thread handles
          // events, so the tests must wait with QTest::qWait; a plain sleep would block it.
          std::thread([work, then] {
            work();
            QMetaObject::invokeMethod(qApp, then, Qt::QueuedConnection);
          }).detach();
        }});
    // Keeps the case of the silent server short; the message expected there gives these 1500 ms as
    // 2 s.
    sharing->uploadLimits.timeoutMs = 1500;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the submission and waits for its message.
  std::string submit() {
    // Alerts pile up over a test, so only those after this count belong to this submission. If
    // none comes within 10 s the result is "(no message)", and the caller's check fails instead of
    // hanging.
    const std::size_t before = dialogs.alerts.size();
    sharing->submitSongToDatabase();
    QElapsedTimer clock;
    clock.start();
    // The e-mail prompt's question is recorded too; the outcome comes after it.
    while ((dialogs.alerts.size() == before || dialogs.alerts.back() == EMAIL_PROMPT_TEXT) && clock.elapsed() < 10000)
      QTest::qWait(10);
    return dialogs.alerts.size() > before ? dialogs.alerts.back() : "(no message)";
  }

  fs::path dir;
  FileService files{{fs::temp_directory_path()}};
  MemorySettingsStore settings;
  FakeDialogs dialogs;
  SubmitServer server;
  std::optional<std::string> song;
  // Declared last and so destroyed first, while the settings, dialogs and files it was given still
  // exist.
  std::unique_ptr<SongSharing> sharing;
};

TEST_F(SongSharingTest, PostsTheSongPackageAsJsonAndReportsTheAnswer) {
  server.answer = SubmitServer::reply(R"({"success":true,"action":"submitted","id":"A-17"})");
  const std::string message = submit();
  EXPECT_EQ(dialogs.confirms,
            std::vector<std::string>{"This will upload \"Show\" with its fountain file and CTL to the database. Continue?"});
  // Only the start and the end of the message are compared; lines between the duration and the
  // database ID are left open.
  EXPECT_TRUE(message.starts_with("\xE2\x9C\x85 Song submitted successfully!\n\nTitle: Show\nArtist: me@shows.org\n"
                                  "Duration: 187s\n"))
      << message;
  EXPECT_TRUE(message.ends_with("\nDatabase ID: A-17")) << message;

  EXPECT_TRUE(server.request.startsWith("POST /api/submit-song.php HTTP/1.1\r\n")) << server.request.toStdString();
  // HTTP header names are case-insensitive, so the head is lowered before the search.
  EXPECT_TRUE(server.request.toLower().contains("content-type: application/json"));
  EXPECT_TRUE(server.request.toLower().contains("accept: application/json"));
  const Json body = Json::parse(server.body.toStdString());
  EXPECT_EQ(body["song_name"], "Show");
  EXPECT_EQ(body["artist_email"], "me@shows.org");
  const auto entries = test::readZip(test::base64Decode(body["zip_file_data"].get<std::string>()));
  // An exact count, so a stray extra file in the package fails too.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at("Show.mp3").bytes, std::string(30000, 's'));
  EXPECT_EQ(entries.at("Show.fountain").bytes, "{\n  \"grid\": {},\n  \"version\": 1\n}");
  EXPECT_EQ(entries.at("Show.ctl").bytes, "CTL text\r\n");
}

TEST_F(SongSharingTest, EveryKindOfAnswerEndsWithItsMessage) {
  const std::string huge(10 * 1024 * 1024, ' ');
  const struct {
    const char* what;
    std::optional<QByteArray> answer;
    std::string starts;
  } cases[] = {
      {"success without id", SubmitServer::reply(R"({"success":true})"), "\xE2\x9C\x85 Song submitted successfully!"},
      {"refused", SubmitServer::reply(R"({"success":false,"error":"Duplicate"})", "409 Conflict"),
       "\xE2\x9D\x8C Submission failed: Duplicate"},
      {"not JSON", SubmitServer::reply("<html>Server error</html>", "500 Internal Server Error"),
       "\xE2\x9D\x8C Error submitting song: Server returned invalid JSON: <html>Server error</html>\n\n"},
      {"empty body", SubmitServer::reply(""), "\xE2\x9D\x8C Error submitting song: Server returned invalid JSON: \n\n"},
      {"10 MiB body", SubmitServer::reply(QByteArray::fromStdString(huge)),
       "\xE2\x9D\x8C Error submitting song: the server's answer is larger than 1024 KB"},
      {"never answers", std::nullopt, "\xE2\x9D\x8C Error submitting song: no answer from the server for 2 s"},
  };
  // The cases share one fixture and run in order, each replacing the server's answer before it
  // submits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.answer = c.answer;
    const std::string message = submit();
    EXPECT_TRUE(message.starts_with(c.starts)) << message;
    // A refusal that arrives as valid JSON is worded "Submission failed", so the closing hint is
    // asked only of messages that begin with "Error".
    if (message.find("\xE2\x9D\x8C Error") == 0) {
      EXPECT_TRUE(message.ends_with("Please check the console for details."));
    }
  }

  // A refused connection: a port nothing listens on.
  QTcpServer closed;
  // Listening and closing again yields a port number that was free a moment ago, so a connection
  // to it is refused at once.
  closed.listen(QHostAddress::LocalHost);
  const quint16 port = closed.serverPort();
  closed.close();
  settings.set(SONG_DATABASE_ADDRESS_KEY, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(submit().starts_with("\xE2\x9D\x8C Error submitting song: Connection refused"));
  // Plain HTTP anywhere else is not sent at all.
  settings.set(SONG_DATABASE_ADDRESS_KEY, "http://songs.example.org");
  // The loopback addresses used until here are plain HTTP as well and are accepted; the rule bites
  // on other hosts.
  EXPECT_TRUE(submit().starts_with("\xE2\x9D\x8C Error submitting song: the song database address must use https://"));
}

TEST_F(SongSharingTest, AsksForTheEmailWhenOnlyPlaceholdersAreStored) {
  server.answer = SubmitServer::reply(R"({"success":true})");
  // The stored text "null" counts as no address, so the prompt appears.
  settings.set("userEmail", "null");
  dialogs.promptAnswer = std::nullopt;  // the proposed, empty text
  EXPECT_EQ(submit(), "Email is required to submit a song.");
  // The last alert is the outcome, so the one before it is the prompt's question.
  EXPECT_EQ(dialogs.alerts.end()[-2], "Please enter your email address:\n(This will be saved for future submissions)");
  EXPECT_FALSE(settings.get("userEmail"));
  EXPECT_TRUE(server.body.isEmpty()) << "nothing sent";

  dialogs.promptAnswer = std::optional<std::string>("not-an-address");
  EXPECT_EQ(submit(), "Please enter a valid email address.");
  // The spaces around the address are expected to be gone both in the settings and in what is
  // sent.
  dialogs.promptAnswer = std::optional<std::string>("  new@shows.org ");
  EXPECT_TRUE(submit().starts_with("\xE2\x9C\x85 Song submitted"));
  EXPECT_EQ(settings.get("userEmail"), "new@shows.org");
  EXPECT_EQ(Json::parse(server.body.toStdString())["artist_email"], "new@shows.org");
}

TEST_F(SongSharingTest, FileProblemsDecliningAndCancellingEndQuietlyOrWithTheirMessage) {
  song.reset();
  EXPECT_EQ(submit(), "No song is currently loaded. Please load a song first.");
  // With no song the submission ends before the user is asked to confirm.
  EXPECT_TRUE(dialogs.confirms.empty());

  song = (dir / "Show.mp3").string();
  dialogs.confirmAnswer = false;
  // Called directly because submit() would wait its full 10 s for a message that must not come.
  sharing->submitSongToDatabase();
  QTest::qWait(50);
  // The one alert is the "No song" message from above.
  EXPECT_EQ(dialogs.alerts.size(), 1u) << "declined: nothing more";
  dialogs.confirmAnswer = true;

  fs::remove(dir / "Show.fountain");
  EXPECT_EQ(submit(), "No fountain file found for \"Show\". Please save your work first (Cmd/Ctrl+S).");
  ASSERT_TRUE(writeFileAtomically(dir / "Show.fountain", "{}"));

  // Cancelled while the server keeps it waiting: no message, no window left.
  server.answer.reset();
  // Far longer than the test takes, so a timeout message cannot turn up in place of the
  // cancellation.
  sharing->uploadLimits.timeoutMs = 30000;
  const std::size_t before = dialogs.alerts.size();
  sharing->submitSongToDatabase();
  QElapsedTimer clock;
  clock.start();
  while (!sharing->uploadProgress() && clock.elapsed() < 10000) QTest::qWait(10);
  ASSERT_TRUE(sharing->uploadProgress());
  QPushButton* cancel = sharing->uploadProgress()->findChild<QPushButton*>();
  ASSERT_TRUE(cancel);
  cancel->click();
  // Gives queued callbacks time to run, so a late message would be caught by the count below.
  QTest::qWait(200);
  EXPECT_EQ(dialogs.alerts.size(), before);
  EXPECT_FALSE(sharing->uploadProgress());
}

TEST_F(SongSharingTest, SharesOffTheUiThreadAndReportsTheBundle) {
  // The extension is in capitals, and the file must still be counted as the "1 CSV file" of the
  // message.
  ASSERT_TRUE(writeFileAtomically(dir / "waves.CSV", "1,0\n"));
  sharing->shareWithOthers();
  QElapsedTimer clock;
  clock.start();
  while (dialogs.alerts.empty() && clock.elapsed() < 10000) QTest::qWait(10);
  ASSERT_FALSE(dialogs.alerts.empty());
  EXPECT_EQ(dialogs.alerts.back(), "Share package created successfully!\n\nFile: Show (Share).zip\nLocation: " +
                                       dir.string() + "\nContents: Show.mp3 + Show.fountain + 1 CSV file");
  EXPECT_TRUE(fs::exists(dir / "Show (Share).zip"));
}

}  // namespace
}  // namespace tival
