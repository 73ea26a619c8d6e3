// Tab 3 of the property sheet, only in service mode: calibration on the test stand (dialog template 161).
#pragma once

#include "model/device_model.h"
#include "model/ports.h"
#include "ui/pages/property_page.h"

namespace rkv::ui {

class CStend final : public CPropertyPage {
    Q_OBJECT
public:
    CStend(DeviceModel& model, UserPrompts& prompts)
        : CPropertyPage(161, QStringLiteral("Калибровка / Стенд"), 660, 336), model_(model), prompts_(prompts) {}

protected:
    DeviceModel& model_;
    UserPrompts& prompts_;
};

}  // namespace rkv::ui
