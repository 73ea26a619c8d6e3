#include "ui/main/dialog_units.h"

#include <QFontDatabase>
#include <QWidget>
#include <cmath>

namespace rkv::ui {

int DluX(int units) { return static_cast<int>(std::lround(units * 1.5)); }
int DluY(int units) { return static_cast<int>(std::lround(units * 1.625)); }

QRect DluRect(int x, int y, int width, int height) {
    // Edges are converted, not sizes, so that neighbouring controls meet
    // exactly where their dialog-unit edges meet.
    const int left = DluX(x);
    const int top = DluY(y);
    return QRect(left, top, DluX(x + width) - left, DluY(y + height) - top);
}

QSize DluSize(int width, int height) { return QSize(DluX(width), DluY(height)); }

QFont DialogFont() {
    static const QFont font = [] {
        // Tahoma 8 averages 6 px a character at 11 px. DejaVu Sans Condensed
        // at 11 px comes closest in width among the common Linux fonts; plain
        // DejaVu Sans is wider and needs 10 px to fit the same layouts.
        QFont f;
        if (QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Condensed"))) {
            f = QFont(QStringLiteral("DejaVu Sans Condensed"));
            f.setPixelSize(11);
        } else {
            f = QFont(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(10);
        }
        f.setStyleHint(QFont::SansSerif);
        return f;
    }();
    return font;
}

QString ControlName(int id) { return QString::number(id); }

void SetControlId(QWidget* control, int id) { control->setObjectName(ControlName(id)); }

QWidget* ControlById(const QWidget* root, int id) {
    return root->findChild<QWidget*>(ControlName(id), Qt::FindChildrenRecursively);
}

}  // namespace rkv::ui
