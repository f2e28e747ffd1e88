#pragma once
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "colour/ExtendedPalette.h"
#include "colour/ThemePalettes.h"
#include "widgets/FloatingPanel.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tival {

// The extended palette: a floating pop-up over the window with the crayon
// colours and their search, and palettes by theme from a palette website
// (the built-in palettes when it cannot be reached). It stands at its stored place (else beside the
// pointer) with its stored width; the header drags it and the right edge
// resizes it (300 to 1200 px), both stored on release. A pick goes to
// `picked` and closes it unless pinned; while it is open and not pinned,
// presses elsewhere in the window are swallowed.
class ExtendedPaletteWindow : public FloatingPanel {
  Q_OBJECT
 public:
  using Picked = std::function<void(const PaletteEntry& entry)>;
  // Fetches the palette website's page for a theme; the answer (none on
  // any failure) comes back later on the UI thread.
  using ThemeFetch =
      std::function<void(const std::string& theme, std::function<void(std::optional<std::string> body)> done)>;
  ExtendedPaletteWindow(SettingsStore& settings, Picked picked, std::function<void()> closed, ThemeFetch fetch,
                        QWidget* window);
  ~ExtendedPaletteWindow() override;

  // Rebuilds the content (crayon tab first) and shows it; `pointer` is in
  // the window's coordinates.
  void showNearPointer(QPoint pointer);
  void closePopup();

  ExtendedPaletteModel& model() { return model_; }
  QLineEdit* searchField() const { return search_; }
  QTabWidget* tabs() const { return tabs_; }
  // The palette-website pane: its theme list, note and palette cards.
  QComboBox* themeList() const { return themes_; }
  QLabel* themeNote() const { return note_; }
  QWidget* themeCards() const { return cards_; }
  QPushButton* pinButton() const { return pin_; }
  // The crayon list and the items shown for the current search.
  QListWidget* crayonList() const { return crayonList_; }
  int visibleCrayons() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildCrayonPane();
  QWidget* buildThemePane();
  QHBoxLayout* paneTop(QWidget* pane);
  void requestTheme(const std::string& theme);
  void showThemeColours(const std::vector<ThemeColor>& colours);
  void pick(const PaletteEntry& entry);
  void applySearch();
  void refreshPin();

  ExtendedPaletteModel model_;
  Picked picked_;
  std::function<void()> closed_;
  ThemeFetch fetch_;
  QComboBox* themes_ = nullptr;
  QLabel* note_ = nullptr;
  QPointer<QWidget> cards_;
  QTabWidget* tabs_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* pin_ = nullptr;
  QWidget* resizeHandle_ = nullptr;
  QListWidget* crayonList_ = nullptr;
  std::vector<PaletteEntry> crayonItems_;  // the list's rows, in order
  bool resizing_ = false;
  int resizeStartX_ = 0, resizeStartW_ = 0;
};

}  // namespace tival
