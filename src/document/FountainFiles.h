#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/CommandCache.h"
#include "document/HostFS.h"
#include "document/State.h"
#include "ports/Scheduler.h"
#include "util/Json.h"

namespace tival {

class Dialogs;
class SettingsStore;
class StatusBarModel;

inline constexpr const char* FOUNTAIN_VERSION_PREFIX = "Norvane Quillcrest v";
inline constexpr double RECOVERY_AUTOSAVE_INTERVAL_MS = 60000;
inline constexpr double SAVED_STATUS_MS = 2000;
inline constexpr std::uint32_t SAVED_STATUS_COLOR = 0x22C55E;  // green

// What loading a file skipped or mended, for `tival check` and the log.
struct LoadReport {
  std::vector<std::string> issues;
  bool isUsable = true;  // false when the file has nothing a grid can use
  int cellsApplied = 0;
};

// Parts of the editor that loading and saving reach but do not own; each
// may be left empty (headless tools, tests).
struct FountainFilesHooks {
  std::function<void()> forgetEdits;  // the editor's undo and redo entries belong to the previous show
  std::function<void()> refreshSpoutHelixExclusion;
  std::function<void()> refreshPeacockIndicators;
  std::function<void()> postResetAnimation;  // `reset_animation` to the simulator
  std::function<void(int col)> renderPreview;
  std::function<void(const char* category, const char* name)> breadcrumb;
};

// The fountain file (the project document) and its recovery copy.
class FountainFiles {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  FountainFiles(State& state, CommandCache& cache, HostFS& fs, Dialogs& dialogs, SettingsStore& settings,
                Scheduler& scheduler);

  void setHooks(FountainFilesHooks hooks) { hooks_ = std::move(hooks); }
  void setStatusBar(StatusBarModel* statusBar) { statusBar_ = statusBar; }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Remembers a newly opened song: its file name and, when it came through
  // the host's open dialog, its full path.
  void setCurrentAudioFile(const std::string& fileName, std::optional<std::string> fullPath);
  // After the song has loaded: finds and loads the fountain file beside it.
  void songOpened();

  Json generateFountainData() const;
  // The file text of the current show (what saving writes).
  std::string fountainText() const;
  LoadReport loadFountainData(const Json& data);
  // Loads file text as it is read, cell by cell. Text that turns out not to
  // be JSON leaves an empty grid; on song open that happens without a message.
  LoadReport loadFountainText(std::string_view text, bool isSongOpen = false);
  bool saveFountainFile();

  bool saveRecoveryFile();
  void loadRecoveryFile();
  bool hasRecoveryFile() const;
  // The 60 s autosave; `isWindowVisible` tells whether the window is shown.
  void startRecoveryAutosave(std::function<bool()> isWindowVisible = {});
  void stopRecoveryAutosave();

  const std::string& songName() const { return songName_; }

 private:
  void breadcrumb(const char* name) const;
  void afterLoad(bool hasColumn0Data);
  std::string timestampText() const;

  State& state_;
  CommandCache& cache_;
  HostFS& fs_;
  Dialogs& dialogs_;
  SettingsStore& settings_;
  Scheduler& scheduler_;
  StatusBarModel* statusBar_ = nullptr;
  FountainFilesHooks hooks_;
  Clock clock_;
  std::string songName_;
  std::optional<std::string> songFileName_;
  std::optional<Scheduler::TimerId> autosaveTimer_;
  std::optional<Scheduler::TimerId> savedStatusTimer_;
  std::pair<std::string, std::uint32_t> statusBeforeSaved_;
  std::function<bool()> isWindowVisible_;
};

// Reads one file into a grid without any editor around it (command line).
LoadReport loadFountainIntoState(State& state, const Json& data);
// Which reader parses the text: the fast one the program uses, or the
// reference reader it falls back on, which tests and fuzzing hold it to.
enum class DocumentParser { Fast, Reference };
LoadReport loadFountainTextIntoState(State& state, std::string_view text,
                                     DocumentParser parser = DocumentParser::Fast);
// The same, read from `source` a block at a time; a failing source makes the
// report unusable (its first issue "not JSON: " + the source's error).
LoadReport loadFountainSourceIntoState(State& state, DocumentSource& source);

}  // namespace tival
