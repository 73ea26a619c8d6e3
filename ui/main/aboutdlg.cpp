/*
 * Shows the About box: fixed-size dialog 100 built from kTemplate100, with the program's icon,
 * three centred lines of text that end with kProgramVersion, and one OK button. Every size and
 * place is in dialog units. Pressing OK accepts the dialog.
 */
#include "ui/main/aboutdlg.h"

#include <QPushButton>

#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "ui/main/image_list.h"

namespace rkv::ui {

namespace {

using K = ControlKind;

// Dialog 100, 258 x 81 dialog units.
const ControlSpec kTemplate100[] = {
    {K::Picture, -1, nullptr, 14, 14, 21, 20, Flag::None, 0, ":/images/app_32.png"},
    {K::Label, -1, "Конфигуратор", 42, 10, 174, 10, Flag::AlignCenter},
    {K::Label, -1, "\"Модуль расширения VELTRO-208 \"", 42, 22, 174, 10, Flag::AlignCenter},
    {K::Label, -1, kProgramVersion, 42, 34, 174, 10, Flag::AlignCenter},
    {K::Button, 1, "ОК", 201, 60, 50, 14},
};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(ControlName(100));
    setWindowTitle(QStringLiteral("О программе VELTRO-208"));
    setWindowIcon(ApplicationIcon());
    setFont(DialogFont());
    setFixedSize(DluSize(258, 81));
    BuildTemplate(this, kTemplate100);

    // The button with id 1 exists only once BuildTemplate has run, so this lookup has to come
    // after it. Making it the default lets Return close the box.
    auto* ok = ControlById<QPushButton>(this, 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace rkv::ui
