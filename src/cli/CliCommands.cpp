/*
 * Decides at program start whether a headless tool runs instead of the editor. One table holds
 * each tool's name, usage line and function, and both the help text and the lookup walk it, so a
 * new entry appears in both. Most entries are small lambdas that bind the tool to the standard
 * streams, while the tools themselves write to the streams they are given.
 */
#include "cli/CliCommands.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/BeatsCommand.h"
#include "cli/FountainCommands.h"
#include "cli/GpuTestCommand.h"
#include "cli/RenderCommand.h"
#include "cli/RenderVideoCommand.h"
#include "cli/ShareCommand.h"

namespace tival {

// Each headless tool adds its entry here.
const std::vector<CliCommand>& cliCommands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<CliCommand> commands = {
      {"export-ctl", "export-ctl FILE.fountain [--duration SECONDS] [-o OUT.ctl]   write the show's CTL file",
       [](const std::vector<std::string>& args) { return runExportCtl(args, std::cout, std::cerr); }},
      {"check", "check FILE.fountain [--duration SECONDS]   list what loading the file would skip or mend",
       [](const std::vector<std::string>& args) { return runCheck(args, std::cout, std::cerr); }},
      {"verify-ctl",
       "verify-ctl FILE.fountain [FILE.ctl] [--duration SECONDS]   replay a CTL file (default: the show's "
       "export) against playback of the show",
       [](const std::vector<std::string>& args) { return runVerifyCtl(args, std::cout, std::cerr); }},
      {"render", RENDER_USAGE, runRenderCommand},
      {"gpu-test", GPU_TEST_USAGE,
       [](const std::vector<std::string>& args) { return runGpuTest(args, std::cout, std::cerr); }},
      {"beats", BEATS_USAGE,
       [](const std::vector<std::string>& args) { return runBeats(args, std::cout, std::cerr); }},
      {"render-video", RENDER_VIDEO_USAGE,
       [](const std::vector<std::string>& args) { return runRenderVideo(args, std::cout, std::cerr); }},
      {"share", SHARE_USAGE,
       [](const std::vector<std::string>& args) { return runShare(args, std::cout, std::cerr); }},
  };
  return commands;
}

std::optional<int> runCliIfRequested(int argc, char** argv) {
  // Without an argument there is no argv[1] to compare.
  if (argc < 2) return std::nullopt;
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
    std::printf("Usage: tival [SONG]            start the editor (optionally opening a song)\n");
    for (const CliCommand& c : cliCommands()) std::printf("       tival %s\n", c.usage);
    std::printf("Options: --debug-audiogrid --debug-water --debug-simulator --exit-after-first-paint\n");
    return 0;
  }
  for (const CliCommand& c : cliCommands()) {
    if (std::strcmp(first, c.name) == 0) {
      // Drops the program and command names: `tival beats a.wav --band bass` passes on "a.wav",
      // "--band" and "bass".
      std::vector<std::string> args(argv + 2, argv + argc);
      return c.run(args);
    }
  }
  // An unknown name is no error here, since the first argument may be a song to open.
  return std::nullopt;
}

}  // namespace tival
