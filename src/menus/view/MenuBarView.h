#pragma once
#include <vector>

#include "menus/MenuModel.h"

class QMenuBar;
class QMenu;

namespace tival {

// Fills a window's menu bar from the menu model: "File", "View" and
// "Other" as dropdowns (object names "fileMenu", …), the direct items as
// actions of the bar itself, which act at once. Qt's menu bar gives the
// open and close behaviour: a click opens a dropdown and closes the
// others, a second click or a click outside closes it, choosing an entry
// closes it, a submenu opens under the pointer. Entry texts (their "✓")
// are brought up to date whenever a dropdown opens and after every entry.
// The model's items must outlive the bar.
class MenuBarView {
 public:
  static void populate(QMenuBar* bar, const std::vector<MenuItem>& items);
  // Adds `items` to `menu` (a submenu for each submenu item).
  static void fill(QMenu* menu, const std::vector<MenuItem>& items);
  // Sets the text of every action made from the model under `menu`.
  static void refreshTexts(QMenu* menu);
};

}  // namespace tival
