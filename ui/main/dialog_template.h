// Dialog templates as data: each window lists its controls in one table
// (kind, id, text, rectangle in dialog units, flags) and this builder makes
// the widgets, names them by id and places them. The pages and dialogs keep
// their behaviour in their own files; the table shows the template as it is.
// The builder also gives every control a user reaches the name a screen
// reader speaks, taken from the table (its caption, the label beside it, its
// group), so no window names its controls by hand.
#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QLabel;
class QTableWidget;

namespace rkv::ui {

enum class ControlKind {
    Label,        // static text
    Group,        // group box: only a frame with its caption
    Button,       // push button
    PictureButton,// push button with a picture beside its centred text
    CheckBox,
    Radio,        // radio button; Flag::GroupStart begins a new group
    Edit,         // one-line edit; `limit` is its character limit (0: none)
    Password,     // edit whose typed characters are shown masked
    ComboBox,     // drop-down list (items are added by the window)
    Date,         // date picker with a calendar pop-up
    Time,         // time picker with up-down arrows
    IpAddress,    // IpAddressEdit
    List,         // report-style list (QTableWidget)
    Progress,     // progress bar
    Picture,      // static picture (a QLabel showing a pixmap)
    Line,         // etched line: horizontal, or vertical with Flag::Vertical
};

namespace Flag {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Disabled = 1u << 0;
inline constexpr uint32_t Hidden = 1u << 1;
inline constexpr uint32_t GroupStart = 1u << 2;   // first radio button of a group
inline constexpr uint32_t AlignRight = 1u << 3;   // text right-aligned
inline constexpr uint32_t AlignCenter = 1u << 4;  // text centred
inline constexpr uint32_t ReadOnly = 1u << 5;
inline constexpr uint32_t Multiline = 1u << 6;    // label or button text that wraps
inline constexpr uint32_t NoTabStop = 1u << 7;
inline constexpr uint32_t VCenter = 1u << 8;      // label text centred vertically
inline constexpr uint32_t Sunken = 1u << 9;       // label with a sunken frame
inline constexpr uint32_t Vertical = 1u << 10;    // etched line drawn top to bottom
}  // namespace Flag

struct ControlSpec {
    ControlKind kind;
    int id;  // -1: a static or group nobody addresses
    const char* text;  // UTF-8; nullptr: none
    int x, y, width, height;  // dialog units
    uint32_t flags = Flag::None;
    int limit = 0;  // edit character limit
    const char* picture = nullptr;  // resource path of a PictureButton's or Picture's image
    // The name a screen reader speaks, where the one taken from the template
    // (below) would not tell the control apart; nullptr: taken from the template.
    const char* name = nullptr;
};

// The names a screen reader speaks for the controls of `table`, in table
// order; empty for labels, groups, lines and pictures. A control is named by
// its own caption; a control without one (an edit, a list, a drop-down, a
// check box without text) by the label on its row to its left (to its right
// for a check box or radio button), else the label just above it, else its
// group's title; `name` overrides all of that. Colons, '&' marks and line
// breaks are left out. Where two controls would get the same name, the
// group's title is added in parentheses ("Записать в контроллер (Дата и
// время)"), or, within one group, the first label of the control's row
// ("Установить (AO1)").
std::vector<QString> AccessibleNames(std::span<const ControlSpec> table);

// Makes a window's own widget class for a control of its table (a list
// with its own mouse handling, say), or returns nullptr to leave the control
// to the builder. The builder names and places what it returns, and gives a
// List the look of every report list.
using ControlFactory = std::function<QWidget*(QWidget* parent, const ControlSpec& entry)>;

// Makes, names and places one control as a child of `parent`.
QWidget* BuildControl(QWidget* parent, const ControlSpec& entry, const ControlFactory& make = {});

// Builds every control of `table`, in table order (which is also the Tab
// order), as children of `parent`, and gives each its accessible name
// (AccessibleNames; the parts of a composite control, such as the fields of
// an IP address, get the name of their control). Radio buttons between two
// GroupStart flags share one exclusive QButtonGroup, owned by `parent`, whose
// button ids are the control ids.
void BuildTemplate(QWidget* parent, std::span<const ControlSpec> table, const ControlFactory& make = {});

// Gives `control` the name a screen reader speaks, its focusable parts too
// (the fields of an IP address), and makes `label`, when given, the label
// that labels it (AT-SPI screen readers look for the control's name there).
// BuildTemplate names its controls so; a window laid out by hand calls it.
void NameControl(QWidget* control, const QString& name, QLabel* label = nullptr);

// A column of a report list: header text, alignment, width in pixels at the
// tuned dialog font (scaled with the dialog units for a larger one).
struct ListColumn {
    const char* header;
    Qt::Alignment alignment;
    int width;
};
void SetListColumns(QTableWidget* list, std::span<const ListColumn> columns);

// A dialog's push button: Enter (or the keypad's Enter) on it presses it, as
// Space does, while it never acts as the dialog's default button, so Enter
// in an edit stays with the edit.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    PushButton(const QString& text, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A push button that draws its picture left of its text and keeps both
// centred as a pair, horizontally and vertically. A text of several lines
// ('\n') is drawn as a block of left-aligned lines beside the picture.
class PictureButton final : public PushButton {
    Q_OBJECT
public:
    PictureButton(const QString& text, const QIcon& picture, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The picture resources drawn for the program.
inline constexpr const char* kWriteToModuleBitmap = ":/images/write_163.png";   // bitmap 163
inline constexpr const char* kSyncClockBitmap = ":/images/sync_176.png";        // bitmap 176
inline constexpr const char* kStandBitmap = ":/images/stand_197.png";           // bitmap 197

}  // namespace rkv::ui
