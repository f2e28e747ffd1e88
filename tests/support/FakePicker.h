#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ports/FilePicker.h"

namespace tival {

// Answers every file dialog with `answer` and records what was asked.
struct FakePicker final : FilePicker {
  std::optional<std::string> answer;
  std::vector<std::string> savesAsked;
  int opensAsked = 0;
  void openJsonFile(Done done) override {
    ++opensAsked;
    done(answer);
  }
  void saveJsonFile(const std::string& defaultName, Done done) override {
    savesAsked.push_back(defaultName);
    done(answer);
  }
};

}  // namespace tival
