#pragma once
#include <QStaticText>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "editor/WaveSequenceBuilder.h"
#include "widgets/WindowOverlay.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace tival {

class Dialogs;
class FilePicker;
class HostFS;

// The builder's grid, painted in one widget: a header row with the valve
// numbers on their module colours, kept at the top of the scroll area's
// view, and 100 step rows of 28 × 24 px cells. Clicks and double-clicks go
// to the builder; keys are left to the window.
class WaveSequenceGridView : public QWidget {
 public:
  static constexpr int CELL_W = 28;
  static constexpr int CELL_H = 24;
  static constexpr int HEADER_H = 24;

  WaveSequenceGridView(WaveSequenceBuilder& builder, QWidget* parent);

  // Where a cell is drawn, in this widget's coordinates (the header row
  // covers the top rows while scrolled down).
  static QRect cellRect(WaveGridCell c);
  // The step cell at `pos`; nothing on the header row or outside the grid.
  std::optional<WaveGridCell> cellAt(QPoint pos) const;
  // The cell keys type into: the one last clicked or typed into.
  const std::optional<WaveGridCell>& focusCell() const { return focus_; }
  void setFocusCell(WaveGridCell c) { focus_ = c; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int headerTop() const { return std::max(0, -y()); }  // the view's top edge
  void paintRow(QPainter& p, int row, int firstCol, int lastCol) const;
  void paintHeader(QPainter& p, int firstCol, int lastCol) const;

  WaveSequenceBuilder& builder_;
  std::optional<WaveGridCell> focus_;
  QStaticText one_;
  QStaticText zero_;
};

// "Wave Sequence Builder": a panel over a dimming overlay that covers the
// window, with the grid on the left, the instructions on the right and
// "Load CSV", "Export CSV" and "Close". While it is open it takes every key
// (the overlay is marked as a text-entry place, so the window's shortcuts
// stay quiet): 1 and 0 type into the focus cell, Delete and Backspace clear
// it (or, on an empty cell, the selection), Ctrl+C/X/V copy, cut and paste,
// Escape clears the selection and, with nothing selected, closes. A click
// on the overlay closes it too; closing drops the selection and deletes
// the window.
class WaveSequenceBuilderWindow : public WindowOverlay {
  Q_OBJECT
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds since 1970

  // Opens the builder over `window` on an empty grid (or raises the one
  // already open there). `picker`, `files` and `dialogs` must outlive it;
  // `nowMs` names the exported file (the system clock by default).
  static WaveSequenceBuilderWindow* open(QWidget* window, FilePicker& picker, HostFS& files, Dialogs& dialogs,
                                         Clock nowMs = {});
  static WaveSequenceBuilderWindow* current(QWidget* window);

  WaveSequenceBuilder& builder() { return builder_; }
  WaveSequenceGridView* grid() const { return grid_; }
  QScrollArea* scrollArea() const { return scroll_; }
  QWidget* panel() const { return panel_; }
  QPushButton* loadButton() const { return load_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* closeButton() const { return close_; }

  // The buttons' actions.
  void loadCsv();
  void exportCsv();
  void closeWindow();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void placePanel() override;
  void dismissed() override;

 private:
  WaveSequenceBuilderWindow(QWidget* window, FilePicker& picker, HostFS& files, Dialogs& dialogs, Clock nowMs);
  QWidget* buildInstructions();
  QPushButton* addButton(const QString& text, const char* objectName);
  void loadFrom(const std::string& path);
  void exportTo(const std::string& path);
  // A plain message box; the grid takes the keys again once it is closed.
  void tell(const std::string& message);
  void typeIntoFocusCell(char entry);
  void changed();

  FilePicker& picker_;
  HostFS& files_;
  Dialogs& dialogs_;
  Clock nowMs_;
  WaveSequenceBuilder builder_;
  QWidget* panel_;
  QScrollArea* scroll_;
  WaveSequenceGridView* grid_;
  QPushButton* load_;
  QPushButton* export_;
  QPushButton* close_;
};

}  // namespace tival
