// The tabbed page host inside the main window. It owns the four pages and is
// the main window's only way to them.
#pragma once

#include <QTabWidget>

#include "model/device_model.h"
#include "model/ports.h"
#include "ui/pages/controlpage.h"
#include "ui/pages/settingspage.h"
#include "ui/service/loadpage.h"
#include "ui/service/stend.h"

namespace rkv::ui {

class CRKV210Sheet final : public QTabWidget {
    Q_OBJECT
public:
    // Constructs the four pages and adds the tabs: settings, control,
    // firmware, and the calibration page only in service mode.
    CRKV210Sheet(DeviceModel& model, UserPrompts& prompts);
    ~CRKV210Sheet() override;

    // Activates the pages last to first, so that every page with a tab has
    // run its OnInitDialog and tab 0 is the active one.
    void OnInitDialog();

    // Members in construction order; destroyed in the reverse order.
    CSettingsPage settingsPage;
    CLoadPage loadPage;
    CControlPage controlPage;
    CStend stendPage;

private:
    void activate(int index);

    QMetaObject::Connection activation_;
};

}  // namespace rkv::ui
