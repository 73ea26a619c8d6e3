#include "ui/main/aboutdlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/main/dialog_units.h"
#include "ui/main/image_list.h"

namespace rkv::ui {

namespace {

QLabel* CentredText(QWidget* parent, const QString& text, const QRect& rect) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(rect);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(ControlName(100));
    setWindowTitle(QStringLiteral("О программе VELTRO-208"));
    setWindowIcon(ApplicationIcon());
    setFont(DialogFont());
    setFixedSize(DluSize(258, 81));

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setGeometry(DluRect(14, 14, 21, 20));

    CentredText(this, QStringLiteral("Конфигуратор"), DluRect(42, 10, 174, 10));
    CentredText(this, QStringLiteral("\"Модуль расширения VELTRO-208 \""), DluRect(42, 22, 174, 10));
    CentredText(this, QString::fromLatin1(kProgramVersion), DluRect(42, 34, 174, 10));

    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    SetControlId(ok, 1);
    ok->setGeometry(DluRect(201, 60, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace rkv::ui
