/*
 * Opens a popup of the menu bar with Alt and a Latin key. An application-wide event filter sees
 * key presses aimed at the watched window before its focused control does. It maps A, R and C to
 * popups 0 to 2 and opens that popup with its first usable item highlighted. The filter stays
 * installed for as long as the object lives, which is a child of the window.
 */
#include "ui/main/menu_keys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace rkv::ui {

void OpenMenuPopup(QMenuBar* bar, int index) {
    const QList<QAction*> popups = bar->actions();
    // An index outside the bar's actions does nothing.
    if (index < 0 || index >= popups.size()) return;
    QAction* popup = popups.at(index);
    bar->setActiveAction(popup);
    QMenu* menu = popup->menu();
    if (menu == nullptr) return;
    for (QAction* item : menu->actions()) {
        // If every item is skipped, the popup opens with nothing highlighted.
        if (item->isSeparator() || !item->isEnabled() || !item->isVisible()) continue;
        menu->setActiveAction(item);
        break;
    }
}

LatinMenuKeys::LatinMenuKeys(QWidget* window, QMenuBar* bar) : QObject(window), window_(window), bar_(bar) {
    // Before the focused control sees the key: an edit would take Alt+A as
    // the letter "a".
    qApp->installEventFilter(this);
}

LatinMenuKeys::~LatinMenuKeys() { qApp->removeEventFilter(this); }

int LatinMenuKeys::PopupForKey(int key) {
    switch (key) {
        case Qt::Key_A: return 0;  // Ф: "Файл"
        case Qt::Key_R: return 1;  // К: "Команды"
        case Qt::Key_C: return 2;  // С: "Справка"
        default: return -1;
    }
}

bool LatinMenuKeys::eventFilter(QObject* watched, QEvent* event) {
    // The QPointer members become null once their widgets are destroyed; then every key passes
    // through.
    if (event->type() != QEvent::KeyPress || window_.isNull() || bar_.isNull()) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // While a popup is already open, keys go to it untouched.
    if (target == nullptr || target->window() != window_ || QApplication::activePopupWidget() != nullptr)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only Alt alone, ignoring the keypad flag: Alt+Shift+A is not taken.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
    const int popup = PopupForKey(key->key());
    if (popup < 0) return false;
    OpenMenuPopup(bar_, popup);
    // Consuming the key keeps the focused control from ever receiving it.
    return true;
}

}  // namespace rkv::ui
