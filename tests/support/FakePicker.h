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
  std::vector<FileKind> kindsAsked;
  int opensAsked = 0;
  void openFile(const FileKind& kind, Done done) override {
    ++opensAsked;
    kindsAsked.push_back(kind);
    done(answer);
  }
  void saveFile(const FileKind& kind, const std::string& defaultName, Done done) override {
    savesAsked.push_back(defaultName);
    kindsAsked.push_back(kind);
    done(answer);
  }
};

}  // namespace tival
