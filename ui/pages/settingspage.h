// Tab 0 of the property sheet: the module's clock, time server, inputs, network settings and comment (dialog template 107).
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/device_model.h"
#include "model/ports.h"
#include "rules/parameter_values.h"
#include "ui/pages/property_page.h"

namespace rkv::ui {

class CListTIns;
class CListAIns;

// Control ids of dialog template 107.
enum SettingsPageControl : int {
    IDC_DATE = 1036,
    IDC_TIME = 1037,
    IDC_SET_CLOCK = 1023,
    IDC_SYNC_CLOCK = 1149,
    IDC_AUTO_TIME = 1154,
    IDC_NTP_SERVER = 1074,
    IDC_TIME_ZONE = 1075,
    IDC_WRITE_SNTP = 1082,
    IDC_LIST_TINS = 1142,
    IDC_WRITE_TINS = 1152,
    IDC_LIST_AINS = 1143,
    IDC_WRITE_AINS = 1150,
    IDC_IP_ADDRESS = 1145,
    IDC_IP_MASK = 1146,
    IDC_IP_GATEWAY = 1147,
    IDC_IP_DNS = 1153,
    IDC_LABEL_IP = 1220,
    IDC_LABEL_MASK = 1221,
    IDC_LABEL_GATEWAY = 1222,
    IDC_LABEL_DNS = 1223,
    IDC_DHCP = 1148,
    IDC_MODBUS_ADDRESS = 1094,
    IDC_BAUD = 1151,
    IDC_PARITY = 1155,
    IDC_STOP_BITS = 1156,
    IDC_RESPONSE_DELAY = 1097,
    IDC_BACNET_PORT = 1095,
    IDC_BACNET_PASSWORD = 1096,
    IDC_WRITE_ETHERNET = 1081,
    IDC_COMMENT = 1073,
    IDC_WRITE_COMMENT = 1024,
    IDC_NETWORK_CHECK = 1301,  // beside the Ethernet group: opens the network check
    IDC_FILL_FROM_UNITS = 1302,  // fills the fields from this module's row of a units table
};

// The confirmation before a group's settings are written.
inline constexpr const char* kSaveToModuleQuestion = "Сохранить параметры в памяти контроллера?";

// The values bound to the page's controls, with their values before the
// first refresh.
struct SettingsValues {
    int autoTime = 0;
    QString ntpServer;
    QString timeZone;
    uint32_t ip = 0xC0A801EC;       // 192.168.1.236
    uint32_t mask = 0xFFFFFFFF;     // 255.255.255.255
    uint32_t gateway = 0xC0A80101;  // 192.168.1.1
    uint32_t dns = 0xC0A80101;      // 192.168.1.1
    int dhcp = 0;
    QString modbusAddress = QStringLiteral("1");
    int baud = 0;
    int parity = 0;
    int stopBits = 0;
    QString responseDelay = QStringLiteral("0");
    QString bacnetPort = QStringLiteral("47808");
    QString bacnetPassword;
    QString comment;
};

class CSettingsPage final : public CPropertyPage {
    Q_OBJECT
public:
    CSettingsPage(DeviceModel& model, UserPrompts& prompts);
    ~CSettingsPage() override;

    // The module's records, as the main window copied them into the model.
    void RefreshSntp();
    void RefreshComment();
    void RefreshEthernet();
    void RefreshTIns();
    void RefreshAIns();
    // Every record the page holds back into the model, before a write of all
    // parameters. Reads no control, requests nothing.
    void CollectForWriteAll();

    // Reads all bound controls into the values / shows all bound values.
    void readControls();
    void showValues();

    // Button handlers.
    void OnSetClock();
    void OnSyncClock();
    void OnWriteSntp();
    void OnWriteEthernet();
    void OnWriteComment();
    void OnDhcp();
    void OnWriteTIns();
    void OnWriteAIns();
    void OnFillFromUnits();
    // The fields from the values of this module's row (nothing written);
    // the message to show when a value is refused.
    std::optional<QString> fillFromRow(const std::vector<TypedValue>& values);

    const SettingsValues& values() const { return values_; }
    const SntpBlock& sntpCopy() const { return sntp_; }
    const EthernetBlock& ethernetCopy() const { return ethernet_; }
    const AvsncBlock& avsncCopy() const { return avsnc_; }
    TInsBlock& tIns() { return tIns_; }
    AInsBlock& aIns() { return aIns_; }
    UserPrompts& prompts() { return prompts_; }

    // The PC's local time; a test may fix it.
    void setClockSource(std::function<QDateTime()> now) { now_ = std::move(now); }

signals:
    // The button beside the Ethernet group: the window opens the network check.
    void networkCheckRequested();

protected:
    void OnInitDialog() override;

private:
    void setUpLists();
    void enableAddressLabels();
    void storeClock(const QDate& date, const QTime& time);
    template <typename Record>
    void storeRecord(Record& current, const Record& copy);

    DeviceModel& model_;
    UserPrompts& prompts_;
    SettingsValues values_;
    SntpBlock sntp_{};
    EthernetBlock ethernet_{};
    AvsncBlock avsnc_{};
    TInsBlock tIns_{};
    AInsBlock aIns_{};
    CListTIns* tInsList_ = nullptr;
    CListAIns* aInsList_ = nullptr;
    std::function<QDateTime()> now_;
};

}  // namespace rkv::ui
