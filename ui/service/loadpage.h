// Tab 2 of the property sheet: the firmware update (dialog template 106).
#pragma once

#include <QString>
#include <optional>

#include "model/device_model.h"
#include "model/ports.h"
#include "ui/main/notification_sink.h"
#include "ui/pages/property_page.h"
#include "operations/firmware_image.h"
#include "operations/update_flow.h"

namespace rkv::ui {

// Controls of template 106 that the page addresses.
enum LoadPageControl : int {
    IDC_IMAGE_PATH = 1002,
    IDC_BROWSE = 1003,
    IDC_UPDATE_PROGRESS = 1005,
    IDC_UPDATE = 1006,
    IDC_UPDATE_STATUS = 1093,
    IDC_UPDATE_PERCENT = 1094,
    IDC_IMAGE_VERSION = 1096,
    IDC_IMAGE_MODEL = 1097,
    IDC_RESTORE_CONFIG = 1189,
};

class CLoadPage final : public CPropertyPage {
    Q_OBJECT
public:
    CLoadPage(DeviceModel& model, UserPrompts& prompts);
    ~CLoadPage() override;

    // The page's bound members with their first values.
    struct Members {
        QString path;          // edit 1002
        bool restore = false;  // check box 1189
    };

    // What the worker told the main window; the page learns of link errors
    // and of the end of the write-all from it.
    void OnMainNotify(int code, int lParam);
    // WM_USB_NOTIFY sent to this page.
    void OnUsbNotify(int code, int lParam);
    // The question to ask before the program closes while an update runs.
    std::optional<QString> closeQuestion() const { return update_.closeQuestion(); }

    const FirmwareImage& image() const { return image_; }
    const UpdateFlow& update() const { return update_; }
    const Members& members() const { return members_; }

protected:
    void OnInitDialog() override;
    bool event(QEvent* event) override;

private:
    void readControls();
    void showValues();
    void showUpdate();
    // Keeps the progress bar's accessible description on the step and the percentage.
    void describeProgress();
    void OnBrowse();
    void OnUpdate();

    DeviceModel& model_;
    UserPrompts& prompts_;
    FirmwareImage image_;
    UpdateFlow update_;
    PostedNotificationSink sink_;
    Members members_;
};

}  // namespace rkv::ui
