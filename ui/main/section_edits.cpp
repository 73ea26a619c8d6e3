/*
 * Makes date and time fields one Tab stop and moves between their parts with the arrow and
 * separator keys. Both field classes try MoveBetweenSections first and pass any other key to Qt.
 * Their focusNextPrevChild calls QWidget's version, which skips the field's own part-by-part Tab.
 */
#include "ui/main/section_edits.h"

#include <QKeyEvent>
#include <algorithm>

namespace rkv::ui {

bool MoveBetweenSections(QDateTimeEdit* edit, const QKeyEvent* event) {
    // Only keys pressed with no modifier, apart from the keypad flag, are handled here; Shift+Left
    // and similar reach Qt.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left: step = -1; break;
        case Qt::Key_Right: step = 1; break;
        case Qt::Key_Period:
        case Qt::Key_Comma:
        case Qt::Key_Colon:
        case Qt::Key_Slash: step = 1; break;
        default: return false;
    }
    const int count = edit->sectionCount();
    // A field with no parts still swallows the key.
    if (count <= 0) return true;
    // The index is clamped, so nothing wraps: with 3 parts, Right or "." on part index 2 stays on
    // part 2.
    const int section = std::clamp(edit->currentSectionIndex() + step, 0, count - 1);
    edit->setCurrentSectionIndex(section);
    edit->setSelectedSection(edit->sectionAt(section));
    return true;
}

// Tab leaves the field whatever part holds the cursor (Qt's own field takes
// Tab to its next part first).
bool SectionDateEdit::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }
bool SectionTimeEdit::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void SectionDateEdit::keyPressEvent(QKeyEvent* event) {
    if (MoveBetweenSections(this, event)) return;
    QDateEdit::keyPressEvent(event);
}

void SectionTimeEdit::keyPressEvent(QKeyEvent* event) {
    if (MoveBetweenSections(this, event)) return;
    QTimeEdit::keyPressEvent(event);
}

}  // namespace rkv::ui
