#include "ui/main/application_setup.h"

#include <QApplication>
#include <QStyleFactory>

#include "model/numbers.h"
#include "ui/main/dialog_units.h"
#include "ui/main/focus_mark.h"
#include "ui/main/image_list.h"
#include "ui/main/qt_prompts.h"
#include "ui/main/russian_texts.h"
#include "ui/main/wheel_guard.h"

namespace rkv::ui {

ApplicationSetup::ApplicationSetup() {
    // The application object has handed the desktop's locale to the C
    // library; a Russian or German one would read and print numbers with a
    // comma there. The program's numbers never ask it, but any code that
    // does gets the point.
    UseCNumericLocale();

    // The settings key of the program's home platform; nothing is stored under it.
    QCoreApplication::setOrganizationName(QStringLiteral("ZAZA \"Зорница\": РКВ210"));
    QCoreApplication::setApplicationName(QStringLiteral("RKV210"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(DialogFont());
    QApplication::setWindowIcon(ApplicationIcon());
    // Every focused control shows that it has the focus.
    InstallFocusMarks();
    // The wheel scrolls the page; it changes no setting the user did not pick.
    InstallWheelGuard();

    // Qt's own windows (file dialogs, calendars, standard buttons) in Russian.
    UseRussianTexts();

    if (scratchSettings_.isValid()) KeepUserSettingsIn(scratchSettings_.path());
}

}  // namespace rkv::ui
