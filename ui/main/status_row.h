// The bottom row of the main window, outside its scroll area so that it
// always shows whole: the module's model, firmware version and serial number
// on the left; the worker's current command, the good answers, the errors and
// the module clock on the right (the coloured labels). With room for the
// whole window every label sits at its dialog-unit place; in a narrower
// window the right group moves left, so the clock stays in view, and in a
// window too narrow for both groups side by side the version and the serial
// number go under the model.
#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/main/main_dialog_ids.h"

namespace rkv::ui {

// Text and background of a coloured label.
struct CtlColours {
    QColor text;
    QColor background;
};

// Where the row starts in the template (dialog units), and the template's
// height: the row is the part of dialog 102 below this line.
inline constexpr int kStatusRowTopDlu = 398;
inline constexpr int kTemplateHeightDlu = 427;
inline constexpr int kTemplateWidthDlu = 879;

// The widest text of a counter: the largest count "%d" prints.
QString WidestCountText();

class StatusRow final : public QWidget {
    Q_OBJECT
public:
    // `colours` decides the colours of the coloured labels (by id) each time
    // one is drawn.
    using Colours = std::function<std::optional<CtlColours>(int controlId)>;
    StatusRow(Colours colours, QWidget* parent);

    QLabel* label(int controlId) const;
    QSize sizeHint() const override;
    // Places the labels for the row's width: on every resize, and by the
    // window when it lays the row out before it is first shown (a hidden
    // widget gets its resize event only when shown).
    void placeLabels();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int workerGroupWidth() const;
};

}  // namespace rkv::ui
