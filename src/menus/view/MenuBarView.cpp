/*
 * Turns the menu model into Qt menus and keeps their labels in step with it. Each action made from
 * a model item carries a pointer to that item, through which a click runs the operation and
 * refreshTexts() finds the current label. The items passed to populate() must therefore stay alive
 * and in place as long as the actions exist.
 */
#include "menus/view/MenuBarView.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace tival {
namespace {

// The model item behind an action.
constexpr const char* ITEM_PROPERTY = "tivalMenuItem";

// Separators and submenu titles do not have the property and give nullptr, which refreshTexts()
// skips.
const MenuItem* itemOf(const QAction* action) {
  return static_cast<const MenuItem*>(action->property(ITEM_PROPERTY).value<const void*>());
}

QString textOf(const MenuItem& item) { return QString::fromStdString(item.text()); }

QAction* actionFor(QObject* parent, const MenuItem& item, const std::function<void()>& afterRun) {
  auto* action = new QAction(textOf(item), parent);
  action->setObjectName(QString::fromStdString(item.id) + "Action");
  action->setProperty(ITEM_PROPERTY, QVariant::fromValue(static_cast<const void*>(&item)));
  QObject::connect(action, &QAction::triggered, action, [&item, afterRun] {
    // run must be set, as calling an empty std::function throws; buildMenuBar() leaves such
    // actions out.
    item.run();
    afterRun();
  });
  return action;
}

}  // namespace

void MenuBarView::refreshTexts(QMenu* menu) {
  // The search is recursive, so it also reaches the actions of nested submenus, which are children
  // of this menu.
  for (QAction* action : menu->findChildren<QAction*>())
    if (const MenuItem* item = itemOf(action)) action->setText(textOf(*item));
}

void MenuBarView::fill(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator: menu->addSeparator(); break;
      case MenuItem::Kind::Submenu: {
        QMenu* sub = menu->addMenu(textOf(item));
        sub->setObjectName(QString::fromStdString(item.id) + "Menu");
        fill(sub, item.items);
        break;
      }
      case MenuItem::Kind::Action: {
        // After a click in Audio Range the climb through QMenu parents ends at View, below the
        // menu bar, so the whole dropdown is refreshed.
        menu->addAction(actionFor(menu, item, [menu] {
          // The dropdown's own top menu holds every text that may have changed.
          QMenu* top = menu;
          while (auto* parent = qobject_cast<QMenu*>(top->parent())) top = parent;
          refreshTexts(top);
        }));
        break;
      }
    }
  }
}

void MenuBarView::populate(QMenuBar* bar, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::Submenu) {
      QMenu* menu = bar->addMenu(textOf(item));
      menu->setObjectName(QString::fromStdString(item.id) + "Menu");
      fill(menu, item.items);
      // Catches state that changed by other means than a click in this menu since it was last
      // open.
      QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { refreshTexts(menu); });
    } else if (item.kind == MenuItem::Kind::Action) {
      bar->addAction(actionFor(bar, item, [] {}));
    }
  }
}

}  // namespace tival
