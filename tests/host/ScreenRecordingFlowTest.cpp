#include <gtest/gtest.h>

#include <map>

#include "host/HostCommands.h"
#include "host/ScreenRecordingFlow.h"
#include "ports/Executor.h"
#include "support/FakeDialogs.h"
#include "support/FakePicker.h"

namespace tival {
namespace {

// The flow against stand-in commands that record what they were asked and
// answer as the test says.
class ScreenRecordingFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"start_ffmpeg_recording", "stop_ffmpeg_recording", "convert_webm_to_mp4"}) {
      commands.add({name, {}, false, [this, name = std::string(name)](const Json& args) {
                      calls.push_back(name + " " + args.dump());
                      auto it = answers.find(name);
                      // Commands without a prepared answer succeed with no value.
                      return it == answers.end() ? CommandResult::success() : it->second;
                    }});
    }
    // The conversion's value is the path shown in the final alert, so it needs an answer by
    // default.
    answers["convert_webm_to_mp4"] = CommandResult::success("/shows/take.mp4");
  }

  InlineExecutor pool;
  HostCommands commands{pool};
  FakeDialogs dialogs;
  FakePicker picker;
  std::vector<std::string> calls;
  std::map<std::string, CommandResult> answers;
  // Counts the times the flow hands work to the UI runner, which here runs it at once.
  int uiHops = 0;
  // Declared last because it is built from the members above.
  ScreenRecordingFlow flow{{commands, dialogs, picker,
                            [] { return std::pair<std::uint32_t, std::uint32_t>{2560, 1440}; },
                            [this](std::function<void()> f) {
                              ++uiHops;
                              f();
                            }}};
};

TEST_F(ScreenRecordingFlowTest, StartAsksThenRecordsTheScreenAtItsSize) {
  picker.answer = "/shows/take.webm";
  flow.startScreenRecording();
  EXPECT_EQ(dialogs.confirms,
            std::vector<std::string>{"The whole screen (every window, not just Tival) and the default microphone "
                                     "will be recorded. Continue?"});
  ASSERT_EQ(picker.kindsAsked.size(), 1u);
  EXPECT_EQ(picker.kindsAsked[0].extension, "webm");
  EXPECT_EQ(calls, std::vector<std::string>{
                       R"(start_ffmpeg_recording {"outputPath":"/shows/take.webm","width":2560,"height":1440,"fps":30})"});
  // The start command's reply reached the dialogs through the UI runner, in one hop.
  EXPECT_EQ(uiHops, 1);
  EXPECT_NE(dialogs.lastAlert().find("/shows/take.webm"), std::string::npos);

  // Stopping offers the conversion of that file.
  flow.stopScreenRecording();
  ASSERT_EQ(dialogs.confirms.size(), 2u);
  EXPECT_EQ(dialogs.confirms[1], "⏹ Screen recording saved to /shows/take.webm. Convert it to MP4?");
  // Start, stop, convert.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], R"(convert_webm_to_mp4 {"webmPath":"/shows/take.webm"})");
  EXPECT_EQ(dialogs.lastAlert(), "✅ MP4 saved to /shows/take.mp4");
}

TEST_F(ScreenRecordingFlowTest, DeclinedOrCancelledStartsRunNothing) {
  dialogs.confirmAnswer = false;
  picker.answer = "/shows/take.webm";
  flow.startScreenRecording();
  // Declining the confirmation ends the start before a file is asked for.
  EXPECT_TRUE(picker.kindsAsked.empty());
  dialogs.confirmAnswer = true;
  picker.answer.reset();
  flow.startScreenRecording();
  // The single request comes from the second start, where the confirmation was accepted and the
  // picker cancelled.
  EXPECT_EQ(picker.kindsAsked.size(), 1u);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(ScreenRecordingFlowTest, ErrorsAreShownAndDeclinedConversionRunsNothing) {
  answers["start_ffmpeg_recording"] = CommandResult::failure("Recording already in progress");
  picker.answer = "/shows/take.webm";
  flow.startScreenRecording();
  EXPECT_EQ(dialogs.lastAlert(), "Recording already in progress");

  answers["stop_ffmpeg_recording"] = CommandResult::failure("No recording in progress");
  flow.stopScreenRecording();
  EXPECT_EQ(dialogs.lastAlert(), "No recording in progress");

  answers.erase("start_ffmpeg_recording");
  answers.erase("stop_ffmpeg_recording");
  answers["convert_webm_to_mp4"] = CommandResult::failure("FFmpeg conversion exited with error code: Some(3)");
  flow.startScreenRecording();
  // Changed only after the start, which asks for confirmation as well and would otherwise end
  // there.
  dialogs.confirmAnswer = false;
  flow.stopScreenRecording();
  // The last command is the stop, so no conversion followed. Only the prefix is compared, since
  // the arguments come after the name.
  EXPECT_EQ(calls.back().rfind("stop_ffmpeg_recording", 0), 0u);
  dialogs.confirmAnswer = true;
  flow.startScreenRecording();
  flow.stopScreenRecording();
  EXPECT_EQ(calls.back().rfind("convert_webm_to_mp4", 0), 0u);
  EXPECT_EQ(dialogs.lastAlert(), "FFmpeg conversion exited with error code: Some(3)");
}

}  // namespace
}  // namespace tival
