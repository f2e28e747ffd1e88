#pragma once
#include <functional>
#include <optional>
#include <string>
#include <QString>
#include <memory>
#include <vector>

#include "widgets/FloatingPanel.h"
#include "colour/PaletteModel.h"

class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QLabel;

namespace tival {

class ColourOps;
class ExtendedPaletteWindow;
class SettingsStore;
struct State;

namespace palette_detail {
class ColorSwatch;
class GradientBar;
}  // namespace palette_detail

// The floating palette: the current colour with its chip, brightness and
// hex field, the 72 tiles, the gradient chips with their preview bar and
// the colour operation buttons. Hidden at start; `toggle` shows it at the
// stored position.
class PaletteWindow : public FloatingPanel {
  Q_OBJECT
 public:
  PaletteWindow(State& state, SettingsStore& settings, ColourOps& ops, QWidget* parent);
  ~PaletteWindow() override;

  PaletteModel& model() { return model_; }

  // Shows the window at the stored position (kept inside the parent, above
  // everything else), or hides it.
  void toggle();
  // The operations as the buttons run them (also for the keyboard).
  void fill();
  // The extended palette beside the pointer (its button, Shift+click on a tile).
  void openExtended();
  ExtendedPaletteWindow* extended() const { return extended_; }
  // How the extended palette fetches a theme's page (none: the built-in
  // palettes only).
  void setThemeFetch(std::function<void(const std::string&, std::function<void(std::optional<std::string>)>)> f) {
    themeFetch_ = std::move(f);
  }
  void applyFadeUp();
  void applyFadeDown();
  void applyGradient();
  // A colour picked from a cell while the eyedropper is on.
  void pickColor(const QString& colour);
  // The paint by click on a grid cell; acts only while the window is shown
  // and a colour is chosen. Returns whether the cell was painted.
  bool paintCellByClick(int row, int col);
  // Redraws after the model or the eyedropper changed from outside (a
  // colour picked in the grid, the eyedropper ended by a click).
  void syncFromModel();

 signals:
  // The eyedropper mode went on or off (the grid shows a crosshair while on).
  void eyedropperChanged(bool on);
  // The extended palette closed (the grid's selection goes with it).
  void extendedClosed();

 private:
  void buildHeader();
  void buildTiles();
  void buildHarmony();
  void buildGradientRow();
  void buildButtons();
  void applyScale();
  void refresh();

  State& state_;
  SettingsStore& settings_;
  ColourOps& ops_;
  ExtendedPaletteWindow* extended_ = nullptr;  // made at its first opening
  std::function<void(const std::string&, std::function<void(std::optional<std::string>)>)> themeFetch_;
  PaletteModel model_;
  palette_detail::ColorSwatch* currentChip_ = nullptr;
  QPushButton* eyedropper_ = nullptr;
  QPushButton* sizeButton_ = nullptr;
  QPushButton* extendedButton_ = nullptr;
  QScrollArea* tileScroll_ = nullptr;
  QWidget* tileGrid_ = nullptr;
  std::vector<palette_detail::ColorSwatch*> tiles_;
  QWidget* harmony_ = nullptr;  // "Complementary Colors:" and its six tiles
  std::vector<palette_detail::ColorSwatch*> harmonyTiles_;
  palette_detail::ColorSwatch* startChip_ = nullptr;
  palette_detail::ColorSwatch* endChip_ = nullptr;
  palette_detail::GradientBar* bar_ = nullptr;
  QSlider* brightness_ = nullptr;
  QSpinBox* brightnessBox_ = nullptr;
  QLineEdit* hexField_ = nullptr;
  std::vector<QPushButton*> buttons_;
};

}  // namespace tival
