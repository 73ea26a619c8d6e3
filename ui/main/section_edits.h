// The date and time fields as the platform the program comes from has them:
// one Tab stop for the whole field (Qt's own fields stop at every part), the
// Left and Right keys go from part to part, and the separator ("." in a date,
// ":" in a time) goes on to the next part; Up and Down change the part.
#pragma once

#include <QDateEdit>
#include <QTimeEdit>

class QKeyEvent;

namespace rkv::ui {

// Moves `edit` one part on for Left, Right and a separator key; false for
// any other key.
bool MoveBetweenSections(QDateTimeEdit* edit, const QKeyEvent* event);

class SectionDateEdit final : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class SectionTimeEdit final : public QTimeEdit {
public:
    using QTimeEdit::QTimeEdit;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace rkv::ui
