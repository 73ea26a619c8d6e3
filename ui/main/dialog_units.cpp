#include "ui/main/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

namespace rkv::ui {

namespace {

// The tuned layout: one dialog unit in pixels.
constexpr double kTunedUnitX = 1.5;
constexpr double kTunedUnitY = 1.625;

// DejaVu Sans Condensed at 11 px, measured: the mean advance of the 52 Latin
// letters, of the 64 Cyrillic letters and of the digits, space and
// punctuation of the shown numbers and addresses, and the line height, in
// pixels. Constants, so that a machine without the font still knows what the
// layout expects.
constexpr double kTunedLatinAdvance = 6.1055;
constexpr double kTunedCyrillicAdvance = 7.0728;
constexpr double kTunedFigureAdvance = 5.1445;
constexpr double kTunedHeight = 12.797;
// Fonts this close to the tuned one keep the tuned grid exactly.
constexpr double kSameSize = 1.005;

QString LatinLetters() { return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"); }

QString Figures() { return QStringLiteral("0123456789 .,:;()-/%"); }

QString CyrillicLetters() {
    QString letters;
    for (char16_t c = u'А'; c <= u'я'; ++c) letters += QChar(c);
    return letters;
}

double Growth(double ratio) { return ratio <= kSameSize ? 1.0 : ratio; }

std::optional<DialogStyle>& ChosenStyle() {
    static std::optional<DialogStyle> style;
    return style;
}

QFont PixelFont(const char* family, int pixels) {
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(pixels);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

DialogStyle DialogStyleFor(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double latin = metrics.horizontalAdvance(LatinLetters()) / 52.0;
    const double cyrillic = metrics.horizontalAdvance(CyrillicLetters()) / 64.0;
    const double figures = metrics.horizontalAdvance(Figures()) / static_cast<double>(Figures().size());
    DialogStyle style;
    style.font = font;
    // The widest of the three against the tuned font: a font with wide
    // digits or spaces (a monospaced one) needs the room for " 5 ( AI1 )".
    style.unitX = kTunedUnitX * Growth(std::max({latin / kTunedLatinAdvance, cyrillic / kTunedCyrillicAdvance,
                                                 figures / kTunedFigureAdvance}));
    style.unitY = kTunedUnitY * Growth(metrics.height() / kTunedHeight);
    return style;
}

DialogStyle PickDialogStyle(const QStringList& installedFamilies, const QFont& platformFont) {
    // DejaVu Sans Condensed at 11 px is as wide as the layouts' own font;
    // plain DejaVu Sans is wider and needs 10 px for the same widths.
    if (installedFamilies.contains(QString::fromLatin1(kTunedFontFamily)))
        return DialogStyleFor(PixelFont(kTunedFontFamily, 11));
    if (installedFamilies.contains(QString::fromLatin1(kFallbackFontFamily)))
        return DialogStyleFor(PixelFont(kFallbackFontFamily, 10));
    // Neither: the platform's dialog font, at the size its user chose; the
    // units grow with it.
    return DialogStyleFor(platformFont);
}

const DialogStyle& CurrentDialogStyle() {
    std::optional<DialogStyle>& style = ChosenStyle();
    if (!style)
        style = PickDialogStyle(QFontDatabase::families(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    return *style;
}

void UseDialogStyle(const DialogStyle& style) { ChosenStyle() = style; }

int DluX(int units) { return static_cast<int>(std::lround(units * CurrentDialogStyle().unitX)); }
int DluY(int units) { return static_cast<int>(std::lround(units * CurrentDialogStyle().unitY)); }

QRect DluRect(int x, int y, int width, int height) {
    // Edges are converted, not sizes, so that neighbouring controls meet
    // exactly where their dialog-unit edges meet.
    const int left = DluX(x);
    const int top = DluY(y);
    return QRect(left, top, DluX(x + width) - left, DluY(y + height) - top);
}

QSize DluSize(int width, int height) { return QSize(DluX(width), DluY(height)); }

int ScaledPixels(int pixels) {
    return static_cast<int>(std::lround(pixels * CurrentDialogStyle().unitX / kTunedUnitX));
}

QFont DialogFont() { return CurrentDialogStyle().font; }

QString ControlName(int id) { return QString::number(id); }

void SetControlId(QWidget* control, int id) { control->setObjectName(ControlName(id)); }

QWidget* ControlById(const QWidget* root, int id) {
    return root->findChild<QWidget*>(ControlName(id), Qt::FindChildrenRecursively);
}

}  // namespace rkv::ui
