// Tab 3 of the property sheet, only in service mode: calibration on the test
// stand and the module's serial number (dialog template 161).
#pragma once

#include <QString>
#include <array>

#include "model/device_model.h"
#include "model/ports.h"
#include "ui/pages/property_page.h"

namespace rkv::ui {

// Controls of template 161 that the page addresses.
enum StendControl : int {
    IDC_CALIBRATION_TABLE = 1230,
    IDC_SERIAL_YEAR = 1226,
    IDC_SERIAL_MONTH = 1227,
    IDC_SERIAL_NUMBER = 1228,
    IDC_WRITE_SERIAL = 1224,
    IDC_STAND_CALIBRATE = 1225,
};

class CStend final : public CPropertyPage, public CalibrationView {
    Q_OBJECT
public:
    CStend(DeviceModel& model, UserPrompts& prompts);
    ~CStend() override;

    // The page's bound members with their first values.
    struct Members {
        QString yearText;
        QString monthText;
        QString numberText;
    };

    // After USB_ReadAVSNC brought data: the module's serial number into the edits.
    void RefreshSerialNumber() override;
    // After USB_ReadCalibrate brought data: the value column of all 14 rows.
    void RefreshCalibrationTable() override;

    const AvsncBlock& identity() const { return identity_; }
    const Members& members() const { return members_; }

protected:
    void OnInitDialog() override;

private:
    void readControls();
    void showValues();
    void writeSerialTexts();
    void buildCalibrationTable();
    void OnCalibrate(int buttonId);
    void OnDefault(int buttonId);
    void OnWriteSerialNumber();

    DeviceModel& model_;
    UserPrompts& prompts_;
    AvsncBlock identity_{};
    Members members_;
};

}  // namespace rkv::ui
