// Tab 1 of the property sheet: channel descriptions, manual analog outputs and their start and link-loss values (dialog template 159).
#pragma once

#include <QString>
#include <array>

#include "model/device_model.h"
#include "model/ports.h"
#include "rules/control_rules.h"
#include "ui/pages/property_page.h"

namespace rkv::ui {

class CListAppointment;

// Control ids of dialog template 159; n = 0..3 for AO1-AO4.
enum ControlPageControl : int {
    IDC_AO_SET1 = 1024,            // 1024 + n: "Установить"
    IDC_AO_MANUAL1 = 1092,         // 1092 + n: manual value
    IDC_AO_START1 = 1096,          // 1096 + n: start value
    IDC_AO_LINK_LOSS1 = 1100,      // 1100 + n: link-loss value
    IDC_LINK_LOSS_TIME = 1104,
    IDC_BACNET_LINK_LOSS_TIME = 1105,
    IDC_DESCRIPTIONS_AO = 1023,
    IDC_DESCRIPTIONS_DI = 1216,
    IDC_DESCRIPTIONS_TAI = 1217,
    IDC_WRITE_DESCRIPTIONS = 1218,
    IDC_WRITE_WDR = 1219,
    IDC_LINK_LOSS_ENABLE1 = 1231,  // 1231 + n: link-loss enable box
    IDC_CHECK_RS485 = 1236,
    IDC_CHECK_ETHERNET = 1237,
    IDC_CHECK_RS485_ETHERNET = 1238,
    IDC_LINK_LOSS_AO_LABEL1 = 1239,  // 1239 + n: "AO1:" beside the enable box
    IDC_LINK_LOSS_TIME_LABEL = 1243,
    IDC_BACNET_TIME_LABEL = 1244,
    IDC_CHECK_OFF_NOTE = 1245,
};

inline constexpr const char* kAskSaveInModule = "Сохранить параметры в памяти контроллера?";

// The values bound to the page's controls, with their first values.
struct ControlPageValues {
    std::array<QString, kAoCount> manualText{"0.00", "0.00", "0.00", "0.00"};
    std::array<QString, kAoCount> startText{"0.00", "0.00", "0.00", "0.00"};
    std::array<QString, kAoCount> linkLossText{"0.00", "0.00", "0.00", "0.00"};
    std::array<int, kAoCount> linkLossEnabled{};
    std::array<int, kLinkCheckChoices> linkCheck{1, 0, 0};
    QString linkLossTimeText = QStringLiteral("0");
    QString bacnetLinkLossTimeText = QStringLiteral("0");
};

class CControlPage final : public CPropertyPage {
    Q_OBJECT
public:
    CControlPage(DeviceModel& model, UserPrompts& prompts);

    // After USB_ReadWDR and USB_ReadAppointments: show what the module holds.
    void RefreshWdr();
    void RefreshAppointments();

    // Button handlers.
    void OnSetAo(int n);
    void OnWriteDescriptions();
    void OnWriteWdr();

    const WdrBlock& wdrCopy() const { return wdr_; }
    const AppointmentsBlock& descriptionsCopy() const { return appointments_; }
    CListAppointment* list(DescriptionKind kind) const;

protected:
    void OnInitDialog() override;

private:
    void readControls();
    void showValues();
    void showLinkLossLabels();

    DeviceModel& model_;
    UserPrompts& prompts_;
    ControlPageValues values_;
    CListAppointment* diList_ = nullptr;
    CListAppointment* analogInputsList_ = nullptr;
    CListAppointment* aoList_ = nullptr;
    AppointmentsBlock appointments_{};
    WdrBlock wdr_{};
};

}  // namespace rkv::ui
