#pragma once
#include <functional>
#include <string>
#include <vector>

#include "colour/ExtendedPalette.h"
#include "widgets/FloatingPanel.h"

class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tival {

// The extended palette: a floating pop-up over the window with the crayon
// colours and their search. It stands at its stored place (else beside the
// pointer) with its stored width; the header drags it and the right edge
// resizes it (300 to 1200 px), both stored on release. A pick goes to
// `picked` and closes it unless pinned; while it is open and not pinned,
// presses elsewhere in the window are swallowed.
class ExtendedPaletteWindow : public FloatingPanel {
  Q_OBJECT
 public:
  using Picked = std::function<void(const PaletteEntry& entry)>;
  ExtendedPaletteWindow(SettingsStore& settings, Picked picked, std::function<void()> closed, QWidget* window);
  ~ExtendedPaletteWindow() override;

  // Rebuilds the content (crayon tab first) and shows it; `pointer` is in
  // the window's coordinates.
  void showNearPointer(QPoint pointer);
  void closePopup();

  ExtendedPaletteModel& model() { return model_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* pinButton() const { return pin_; }
  // The crayon items shown for the current search.
  int visibleCrayons() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildCrayonPane();
  void applySearch();
  void refreshPin();

  ExtendedPaletteModel model_;
  Picked picked_;
  std::function<void()> closed_;
  QTabWidget* tabs_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* pin_ = nullptr;
  QWidget* resizeHandle_ = nullptr;
  std::vector<std::pair<PaletteEntry, QWidget*>> crayonItems_;
  bool resizing_ = false;
  int resizeStartX_ = 0, resizeStartW_ = 0;
};

}  // namespace tival
