// Tab 0 of the property sheet: the module's clock, time server, inputs, network settings and comment (dialog template 107).
#pragma once

#include "model/device_model.h"
#include "model/ports.h"
#include "ui/pages/property_page.h"

namespace rkv::ui {

class CSettingsPage final : public CPropertyPage {
    Q_OBJECT
public:
    CSettingsPage(DeviceModel& model, UserPrompts& prompts)
        : CPropertyPage(107, QStringLiteral("Параметры VELTRO-208"), 661, 376), model_(model), prompts_(prompts) {}

protected:
    DeviceModel& model_;
    UserPrompts& prompts_;
};

}  // namespace rkv::ui
