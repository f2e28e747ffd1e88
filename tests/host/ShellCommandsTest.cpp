/*
 * Checks the commands that relay messages as events and those that write log files. The fixture
 * registers them with a real event hub, listens to the relayed events and stores every payload as
 * JSON text, so a test can compare a command's arguments with exactly what listeners receive. Log
 * files go to a scratch folder that does not exist at first, which lets tests see whether a
 * command touched the disk. Results are read right after `invoke` returns, so the commands have to
 * complete on the calling thread.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/EventHub.h"
#include "host/HostCommands.h"
#include "host/ShellCommands.h"
#include "ports/Executor.h"

namespace tival {
namespace {
namespace fs = std::filesystem;

// One event as a listener saw it.
struct Emitted {
  std::string event;
  std::string payload;  // compact JSON text: shows names and order
};

class ShellCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = fs::temp_directory_path() / ("tival-shell-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dataDir);
    // Two folder levels that do not exist yet, so a log write has to create the whole chain.
    registerShellCommands(commands, events, [this](std::string*) {
      return std::optional<fs::path>(dataDir / "nested" / "app");
    });
    // An event missing from this list would not show up in `emitted`, so a new relay needs its
    // name added here.
    for (const char* e : {"ctl-commands", "water-sync", "water-cell-update", "wave-animation",
                          "reset-animation", "stop-playback", "audio-ended", "playback-state",
                          "status-update", "performance-mode", "fps-hover"}) {
      events.listen(e, [this](const std::string& ev, const Json& payload) {
        emitted.push_back({ev, payload.dump()});
      });
    }
  }
  void TearDown() override { fs::remove_all(dataDir); }

  // Safe to capture locals by reference only because the completion runs before `invoke` returns;
  // the count check fails if it came late or twice.
  CommandResult call(const std::string& name, const Json& args) {
    CommandResult out;
    int completions = 0;
    commands.invoke(name, args, [&](const CommandResult& r) {
      out = r;
      ++completions;
    });
    EXPECT_EQ(completions, 1);
    return out;
  }

  InlineExecutor pool;
  HostCommands commands{pool};
  EventHub events;
  std::vector<Emitted> emitted;
  fs::path dataDir;
};

TEST_F(ShellCommandsTest, RelaysEmitTheirRecordsWithSnakeCaseFieldsInOrder) {
  struct Case {
    const char* command;
    Json args;
    const char* event;
    const char* payload;
  };
  // Arguments arrive in camelCase and leave in snake_case, in a fixed field order: the second row
  // passes its keys reversed and still expects `column` first. Relayed data keeps its own key
  // order, as `{"b":1,"a":2}` shows. Events that carry just a time send the bare number, and
  // 1765800000123 checks that it is not cut to 32 bits.
  const Case cases[] = {
      {"send_ctl_commands", {{"column", 125}, {"commands", {"003-020", "033-065"}}, {"timestamp", 17}},
       "ctl-commands", R"({"column":125,"commands":["003-020","033-065"],"timestamp":17})"},
      {"send_ctl_commands", {{"timestamp", 1}, {"commands", Json::array()}, {"column", 0}},
       "ctl-commands", R"({"column":0,"commands":[],"timestamp":1})"},
      {"send_water_sync", {{"syncData", {{"b", 1}, {"a", 2}}}, {"timestamp", 5}}, "water-sync",
       R"({"sync_data":{"b":1,"a":2},"timestamp":5})"},
      {"send_water_cell_update", {{"cellData", nullptr}, {"timestamp", 5}}, "water-cell-update",
       R"({"cell_data":null,"timestamp":5})"},
      {"send_wave_animation", {{"waveData", "x"}, {"timestamp", 5}}, "wave-animation",
       R"({"wave_data":"x","timestamp":5})"},
      {"send_reset_animation", {{"timestamp", 1765800000123ull}}, "reset-animation", "1765800000123"},
      {"send_stop_playback", {{"timestamp", 2}}, "stop-playback", "2"},
      {"send_audio_ended", {{"timestamp", 3}}, "audio-ended", "3"},
      {"update_playback_state", {{"isPlaying", true}, {"timestamp", 4}}, "playback-state",
       R"({"is_playing":true,"timestamp":4})"},
      {"send_status_update", {{"message", "Saved"}, {"timestamp", 6}}, "status-update",
       R"({"message":"Saved","timestamp":6})"},
      {"send_performance_mode", {{"mode", "low"}, {"timestamp", 7}}, "performance-mode",
       R"({"mode":"low","timestamp":7})"},
      {"send_fps_hover", {{"hovering", false}, {"timestamp", 8}}, "fps-hover",
       R"({"hovering":false,"timestamp":8})"},
  };
  for (const Case& c : cases) {
    emitted.clear();
    const CommandResult r = call(c.command, c.args);
    ASSERT_TRUE(r.ok) << c.command << ": " << r.error;
    // Relays return no value of their own.
    EXPECT_TRUE(r.value.is_null());
    ASSERT_EQ(emitted.size(), 1u) << c.command;
    EXPECT_EQ(emitted[0].event, c.event);
    EXPECT_EQ(emitted[0].payload, c.payload) << c.command;
  }
}

TEST_F(ShellCommandsTest, BadArgumentsFailBeforeTheBodyRuns) {
  struct Case {
    const char* command;
    Json args;
    const char* key;
  };
  // Covers wrong sign, fraction, type and missing keys. `column` is limited to 32 bits, so
  // 4294967296 is one too many. `is_playing` is refused because the argument's name is
  // `isPlaying`; the snake_case form belongs to the event.
  const Case cases[] = {
      {"send_reset_animation", {{"timestamp", -1}}, "timestamp"},
      {"send_reset_animation", {{"timestamp", 1.5}}, "timestamp"},
      {"send_reset_animation", {{"timestamp", "12"}}, "timestamp"},
      {"send_reset_animation", Json::object(), "timestamp"},
      {"send_ctl_commands", {{"column", 4294967296ull}, {"commands", Json::array()}, {"timestamp", 1}}, "column"},
      {"send_ctl_commands", {{"column", -3}, {"commands", Json::array()}, {"timestamp", 1}}, "column"},
      {"send_ctl_commands", {{"column", 1}, {"commands", {"a", 2}}, {"timestamp", 1}}, "commands"},
      {"update_playback_state", {{"isPlaying", 1}, {"timestamp", 1}}, "isPlaying"},
      {"update_playback_state", {{"is_playing", true}, {"timestamp", 1}}, "isPlaying"},
      {"send_status_update", {{"message", 3}, {"timestamp", 1}}, "message"},
      {"write_crash_log", {{"content", nullptr}}, "content"},
  };
  for (const Case& c : cases) {
    emitted.clear();
    const CommandResult r = call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command << " " << c.args.dump();
    // The message must name the faulty key in backquotes.
    EXPECT_NE(r.error.find(std::string("`") + c.key + "`"), std::string::npos) << r.error;
    EXPECT_TRUE(emitted.empty());
  }
  // 4294967295 is the largest column accepted.
  EXPECT_TRUE(call("send_ctl_commands", {{"column", 4294967295ull}, {"commands", Json::array()}, {"timestamp", 0}}).ok);
  // The refused `write_crash_log` call did not even create the folder.
  EXPECT_FALSE(fs::exists(dataDir));
}

TEST_F(ShellCommandsTest, UnknownAndPlaceholderCommandsAreRefused) {
  // `start_ffmpeg_recording` is unknown here because this fixture registers only the shell
  // commands.
  for (const char* name : {"rename_file", "update_particles_gpu", "start_ffmpeg_recording", ""}) {
    const CommandResult r = call(name, Json::object());
    EXPECT_FALSE(r.ok) << name;
    EXPECT_NE(r.error.find("not found"), std::string::npos);
  }
  const CommandResult greet = call("greet", {{"name", "Ada"}});
  ASSERT_TRUE(greet.ok);
  EXPECT_NE(greet.value.get<std::string>().find("Ada"), std::string::npos);
}

TEST_F(ShellCommandsTest, FailedBroadcastReportsTheRelayErrorText) {
  // The window's event loop is gone: delivery to listeners fails.
  events.setDispatcher([](std::function<void()>) { throw std::runtime_error("event loop closed"); });
  // The expected text is a prefix specific to the command followed by the message of the exception
  // the dispatcher threw.
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"send_ctl_commands", {{"column", 1}, {"commands", Json::array()}, {"timestamp", 1}},
       "Failed to emit CTL commands: event loop closed"},
      {"send_audio_ended", {{"timestamp", 1}}, "Failed to emit audio ended: event loop closed"},
      {"send_fps_hover", {{"hovering", true}, {"timestamp", 1}}, "Failed to emit FPS hover: event loop closed"},
  };
  for (const Case& c : cases) {
    const CommandResult r = call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(ShellCommandsTest, LogWritesCreateTheFolderAndReplaceTheFile) {
  ASSERT_FALSE(fs::exists(dataDir));
  ASSERT_TRUE(call("write_drift_log", {{"content", "drift one"}}).ok);
  EXPECT_EQ(readFile(dataDir / "nested/app/drift.txt"), "drift one");
  ASSERT_TRUE(call("write_crash_log", {{"content", "first crash text that is long"}}).ok);
  // Shorter than the first text, so any remainder of the old content would show in the comparison.
  ASSERT_TRUE(call("write_crash_log", {{"content", "second"}}).ok);
  EXPECT_EQ(readFile(dataDir / "nested/app/crash_log.txt"), "second");
  // Only the two logs are there: no temporary files are left behind.
  int files = 0;
  // Adds 1 for each regular file and 0 for anything else.
  for (auto& e : fs::directory_iterator(dataDir / "nested/app")) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(ShellCommandsTest, LogWriteErrorsCarryTheirTexts) {
  // Each step gets its own command table, because the same command names are registered again with
  // a different folder function.
  HostCommands cmds{pool};
  // An empty result means the folder is unknown, and the text left in `err` ends up in the reply.
  registerLogCommands(cmds, [](std::string* err) {
    *err = "no home";
    return std::optional<fs::path>();
  });
  CommandResult r;
  cmds.invoke("write_crash_log", {{"content", "x"}}, [&](const CommandResult& x) { r = x; });
  EXPECT_EQ(r.error, "Failed to get app data dir: no home");

  // A plain file where the folder should be: the folder cannot be created.
  fs::create_directories(dataDir);
  // A folder cannot be created beneath a plain file, so asking for `blocker/app` fails whatever
  // the user's permissions.
  std::ofstream(dataDir / "blocker") << "file";
  HostCommands cmds2{pool};
  registerLogCommands(cmds2, [this](std::string*) { return std::optional<fs::path>(dataDir / "blocker" / "app"); });
  cmds2.invoke("write_drift_log", {{"content", "x"}}, [&](const CommandResult& x) { r = x; });
  // Only the prefix is compared, as the rest depends on the system's error text.
  EXPECT_EQ(r.error.rfind("Failed to create app data dir: ", 0), 0u) << r.error;

  // The target is a folder: the write fails, and the folder is untouched.
  fs::create_directories(dataDir / "ok" / "crash_log.txt");
  HostCommands cmds3{pool};
  registerLogCommands(cmds3, [this](std::string*) { return std::optional<fs::path>(dataDir / "ok"); });
  cmds3.invoke("write_crash_log", {{"content", "x"}}, [&](const CommandResult& x) { r = x; });
  EXPECT_EQ(r.error.rfind("Failed to write crash log: ", 0), 0u) << r.error;
  EXPECT_TRUE(fs::is_directory(dataDir / "ok" / "crash_log.txt"));
}

}  // namespace
}  // namespace tival
