#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/State.h"
#include "editor/PasteSteps.h"
#include "ports/Scheduler.h"
#include "util/Json.h"

namespace tival {

class Dialogs;
class FilePicker;
class Editor;
class HostFS;

inline constexpr const char* NO_RANGE_TO_PASTE_MESSAGE = "No range data to paste. Please copy a range first.";
inline constexpr const char* NO_RANGE_TO_EXPORT_MESSAGE = "No range data to export.";
inline constexpr const char* INVALID_RANGE_FILE_MESSAGE = "Invalid Range Export file.";
inline constexpr const char* RANGE_FILE_WITHOUT_CELLS_MESSAGE = "Invalid Range Export file: missing cells data.";

// Copying, pasting, exporting and importing whole column ranges across all
// rows. Columns are picked on the WATER header row ("the timeline"); the
// state lives in `State.rangeSelection`, the range clipboard in its
// `copiedData` ({"startCol", "endCol", "cells"}, also the export file).
class RangeTransfer {
 public:
  static constexpr double COPY_DONE_DELAY_MS = 2000;
  static constexpr double EXPORT_DELAY_MS = 300;
  static constexpr double PASTE_DONE_DELAY_MS = 1500;
  // Range files are small; anything larger is refused before parsing.

  // Without a picker the export and import modes do nothing; without the
  // song's files the export is named "RangeExport".
  RangeTransfer(Editor& editor, FilePicker* picker, HostFS* files);
  ~RangeTransfer();
  RangeTransfer(const RangeTransfer&) = delete;
  RangeTransfer& operator=(const RangeTransfer&) = delete;

  void startRangeCopyMode();
  void startRangePasteMode();
  void startRangeExportMode();
  void startRangeImportMode();
  void cancelRangeMode();
  // A pick on the timeline in a range mode; false when no mode took it.
  bool handleTimelineClick(int col);

  // Replaces the range clipboard with the columns between `a` and `b`.
  void copyRange(int a, int b);
  // Asks for confirmation, then pastes the range clipboard at `col`. The
  // confirmation may answer later; `done` reports whether cells changed.
  void pasteRangeAt(int col, std::function<void(bool pasted)> done = {});
  // Asks for a place and writes the range clipboard there.
  void exportRange();
  // Takes a range file's text as the range clipboard and starts Paste
  // Range; false (with the message shown) when the text is refused.
  bool importRangeText(const std::string& text);
  void importRangeFile(const std::string& path);

  // The export file's text: the range clipboard, two-blank indentation.
  static std::string rangeFileText(const Json& data);
  std::string defaultExportName() const;

  const std::optional<std::string>& bannerText() const { return banner_; }
  const std::vector<int>& highlightedColumns() const { return highlighted_; }

 private:
  void setBanner(std::optional<std::string> text);
  void highlight(int c0, int c1);
  void clearHighlights();
  void cancelTimer();
  void later(double delayMs, std::function<void()> f);
  bool hasRangeData() const;
  int applyRange(int col);

  Editor& editor_;
  State& state_;
  Dialogs& dialogs_;
  Scheduler& scheduler_;
  FilePicker* picker_;
  HostFS* files_;
  std::optional<std::string> banner_;
  std::vector<int> highlighted_;
  Scheduler::TimerId timer_ = 0;
  bool isClosing_ = false;        // both columns picked; waiting for the timer
  bool isConfirming_ = false;     // a paste confirmation is open
};

}  // namespace tival
