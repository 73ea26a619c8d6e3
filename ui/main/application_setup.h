// What the process sets up before the main window opens: numbers in the C
// locale, the program's names, the look (style, dialog font, icon), Qt's own
// texts in Russian and a scratch folder for the settings Qt's dialogs would
// keep between runs.
#pragma once

#include <QTemporaryDir>

namespace rkv::ui {

class ApplicationSetup {
public:
    // Needs the application object.
    ApplicationSetup();

private:
    // Nothing is kept between runs, not even the file dialog's history.
    QTemporaryDir scratchSettings_;
};

}  // namespace rkv::ui
