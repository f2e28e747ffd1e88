#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tival {

// A headless sub-command of the `tival` program (`tival NAME ARGS...`).
struct CliCommand {
  const char* name;
  const char* usage;  // one line, shown by `tival --help`
  std::function<int(const std::vector<std::string>& args)> run;
};

// Every sub-command, in the order `--help` lists them.
const std::vector<CliCommand>& cliCommands();

// Runs the sub-command named by argv[1], if there is one; nothing otherwise
// (the program then starts its window).
std::optional<int> runCliIfRequested(int argc, char** argv);

}  // namespace tival
