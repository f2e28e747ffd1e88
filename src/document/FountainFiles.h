#pragma once
#include <chrono>
#include <functional>
#include <memory>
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
  // Runs `work` off the UI thread and then `then` on it (the host's
  // background pool). Unset, both run at once, as tools and tests want.
  using BackgroundRunner = std::function<void(std::function<void()> work, std::function<void()> then)>;
  void setBackground(BackgroundRunner run) { background_ = std::move(run); }
  // How far a long load of the show beside a song has come, on the UI
  // thread: the fraction read (0 to 1) while it reads, then -1 when it ends.
  // Only files of more than LOAD_PROGRESS_BYTES report.
  void setLoadProgress(std::function<void(double)> progress) { loadProgress_ = std::move(progress); }
  static constexpr std::uintmax_t LOAD_PROGRESS_BYTES = 5u * 1024 * 1024;

  // After the song has loaded: finds the fountain file beside it and loads
  // it, read and parsed off the UI thread into a copy of the show that then
  // takes the show's place. `whenLoaded` runs (on the UI thread) once the
  // show is in place, or at once when there is no file. Opening another song
  // or `cancelLoad` first drops a load still running.
  void songOpened(std::function<void()> whenLoaded = {});
  bool isLoadingShow() const { return pendingLoad_ != nullptr; }
  void cancelLoad();

  Json generateFountainData() const;
  // The file text of the current show (what saving writes). `onPiece`, if
  // given, receives the text in order as it is made, for writing it out
  // while the rest is still being made.
  std::string fountainText(const std::function<void(std::string_view)>& onPiece = {}) const;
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
  struct SongLoad;
  void breadcrumb(const char* name) const;
  void afterLoad(bool hasColumn0Data);
  void loadBesideSong(const std::string& path, std::function<void()> whenLoaded);
  void finishSongLoad(const std::shared_ptr<SongLoad>& load);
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
  BackgroundRunner background_;
  std::function<void(double)> loadProgress_;
  std::shared_ptr<SongLoad> pendingLoad_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for work finishing after this object
  std::optional<Scheduler::TimerId> progressTimer_;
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
