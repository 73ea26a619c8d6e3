// Dialog geometry: the window layouts are given in dialog units, which, as on
// the platform the layouts come from, are a measure of the dialog font. With
// the font the layouts are tuned to (DejaVu Sans Condensed 11 px, about the
// size of "MS Shell Dlg" 8) one horizontal unit is 1.5 px and one vertical
// unit 1.625 px; a wider or taller dialog font makes the units larger in
// proportion, so every text keeps the room the layout gives it. Controls
// carry their numeric id as objectName.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace rkv::ui {

// The dialog font and the size of one dialog unit that goes with it.
struct DialogStyle {
    QFont font;
    double unitX = 1.5;    // pixels per horizontal dialog unit
    double unitY = 1.625;  // pixels per vertical dialog unit
};

// The families of the fonts the layouts are tuned to, best first.
inline constexpr const char* kTunedFontFamily = "DejaVu Sans Condensed";
inline constexpr const char* kFallbackFontFamily = "DejaVu Sans";

// The units that go with `font`: those of the tuned layout for a font no
// wider (in Latin letters, Cyrillic letters, and digits with punctuation) and
// no taller than DejaVu Sans Condensed 11 px, larger in proportion for a
// wider or taller font.
DialogStyle DialogStyleFor(const QFont& font);

// The one choice of the dialog font, from the font families installed:
// DejaVu Sans Condensed 11 px, else DejaVu Sans 10 px, else the platform's own
// dialog font `platformFont` (Windows, other desktops), with its units.
DialogStyle PickDialogStyle(const QStringList& installedFamilies, const QFont& platformFont);

// The process's dialog style: the one given to UseDialogStyle, else picked on
// first use from this machine's fonts and its platform's general font.
const DialogStyle& CurrentDialogStyle();
// Replaces the process's dialog style (tests that build every window with
// each font the program may pick). Windows built before keep their geometry.
void UseDialogStyle(const DialogStyle& style);

int DluX(int units);
int DluY(int units);
// A control rectangle: position and size in dialog units.
QRect DluRect(int x, int y, int width, int height);
QSize DluSize(int width, int height);
// A width given in pixels for the tuned font (a list column), scaled as the
// horizontal dialog unit is.
int ScaledPixels(int pixels);

// The font every window uses (CurrentDialogStyle().font).
QFont DialogFont();

// The objectName of control `id`: its number in decimal.
QString ControlName(int id);
void SetControlId(QWidget* control, int id);
// The control with `id` among the children of `root` (any depth), or nullptr.
QWidget* ControlById(const QWidget* root, int id);
template <class T>
T* ControlById(const QWidget* root, int id) {
    return qobject_cast<T*>(ControlById(root, id));
}

}  // namespace rkv::ui
