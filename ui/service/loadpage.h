// Tab 2 of the property sheet: the firmware update (dialog template 106).
#pragma once

#include "model/device_model.h"
#include "model/ports.h"
#include "ui/pages/property_page.h"

namespace rkv::ui {

class CLoadPage final : public CPropertyPage {
    Q_OBJECT
public:
    CLoadPage(DeviceModel& model, UserPrompts& prompts)
        : CPropertyPage(106, QStringLiteral("Обновление ПО"), 583, 287), model_(model), prompts_(prompts) {}

protected:
    DeviceModel& model_;
    UserPrompts& prompts_;
};

}  // namespace rkv::ui
