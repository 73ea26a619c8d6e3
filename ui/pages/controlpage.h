// Tab 1 of the property sheet: channel descriptions, manual analog outputs and their start and link-loss values (dialog template 159).
#pragma once

#include "model/device_model.h"
#include "model/ports.h"
#include "ui/pages/property_page.h"

namespace rkv::ui {

class CControlPage final : public CPropertyPage {
    Q_OBJECT
public:
    CControlPage(DeviceModel& model, UserPrompts& prompts)
        : CPropertyPage(159, QStringLiteral("Описание и значение входов/выходов"), 660, 364), model_(model), prompts_(prompts) {}

protected:
    DeviceModel& model_;
    UserPrompts& prompts_;
};

}  // namespace rkv::ui
