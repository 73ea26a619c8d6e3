// The menu bar from the keyboard, whatever keyboard layout is active.
#pragma once

#include <QObject>
#include <QPointer>

class QMenuBar;

namespace rkv::ui {

// Opens popup `index` of `bar` with its first enabled item highlighted, as
// Alt with the popup's letter does: Return then runs that item.
void OpenMenuPopup(QMenuBar* bar, int index);

// Alt with the key that carries a popup's Cyrillic letter (Ф, К, С on a
// Russian keyboard: the keys A, R and C) opens that popup while a Latin layout
// is active, as Alt with the letter itself does under the Russian layout.
// Watches the key presses of `window` only.
class LatinMenuKeys final : public QObject {
public:
    LatinMenuKeys(QWidget* window, QMenuBar* bar);
    ~LatinMenuKeys() override;

    // The popup index Alt+`key` opens, or -1.
    static int PopupForKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QMenuBar> bar_;
};

}  // namespace rkv::ui
