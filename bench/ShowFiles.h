#pragma once
// A generated show with the fountain file machinery around it, as the file
// benchmarks use it: dense (every row busy) or sparse, of any length, saved
// beside a song in a temporary folder.
#include <filesystem>
#include <string>

#include "../tests/support/SampleShows.h"
#include "ctl/CTLGenerator.h"
#include "document/FountainFiles.h"
#include "document/HostFS.h"
#include "host/FileService.h"
#include "ports/Dialogs.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"

namespace tival::bench {

struct Show {
  State state;
  CommandCache cache;
  WaveConfigCache waves;
  CTLGenerator gen{state, cache, waves};
  Show(double seconds, bool dense) {
    sample::makeShow(state, seconds);
    if (dense) sample::fillDenseShow(state);
    else sample::fillSparseShow(state);
  }
};

struct ShowFiles : Show {
  MemorySettingsStore settings;
  SettingsStore& store;  // `settings`, or the one given
  ManualScheduler scheduler;
  FileService fileScope{{std::filesystem::temp_directory_path()}};
  HostFS fs{fileScope};
  struct NoDialogs : Dialogs {
    void show(const std::string&, const std::string&, std::vector<std::string>,
              std::function<void(const std::string&)>) override {}
    void customAlert(const std::string&, std::function<void()>) override {}
    void customConfirm(const std::string&, std::function<void(bool)> d) override { d(true); }
    void customPrompt(const std::string&, const std::string&, const std::string&,
                      std::function<void(std::optional<std::string>)>) override {}
  } dialogs;
  FountainFiles files{state, cache, fs, dialogs, store, scheduler};
  std::filesystem::path dir;

  // The show of `seconds` in its own folder under the temporary one, its
  // stored copy kept in `store` when given (else in memory).
  explicit ShowFiles(double seconds, const std::string& folder = "tival-bench", SettingsStore* otherStore = nullptr)
      : Show(seconds, true), store(otherStore ? *otherStore : settings),
        dir(std::filesystem::temp_directory_path() / folder) {
    std::filesystem::create_directories(dir);
    files.setCurrentAudioFile("Dense.mp3", (dir / "Dense.mp3").string());
  }
  ~ShowFiles() { std::filesystem::remove_all(dir); }
  std::filesystem::path fountainPath() const { return dir / "Dense.fountain"; }
};

}  // namespace tival::bench
