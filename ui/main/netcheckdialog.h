// "Проверить связь по сети...": a small window that checks whether the
// module answers on its Ethernet port, one line per step (result, time in
// milliseconds, cause), and a result line. It checks the address the module
// holds as last read, or one typed instead; the window around it keeps
// working while it runs, and Esc cancels it. In simulation mode there is no
// network side to reach, and it says so.
#pragma once

#include <QDialog>
#include <memory>

#include "model/device_model.h"
#include "model/ports.h"
#include "operations/network_check.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace rkv::ui {

class IpAddressEdit;

inline constexpr const char* kNetworkCheckCaption = "Проверка связи по сети";
inline constexpr const char* kNoNetworkSideInSimulation =
    "В режиме имитации у модуля нет сетевой стороны: проверять по сети нечего.";
inline constexpr const char* kNoModuleAddressYet =
    "Адрес модуля ещё не прочитан: введите адрес и нажмите «Проверить».";

class NetworkCheckDialog final : public QDialog {
    Q_OBJECT
public:
    // `interfaces` (the PC's, or a test's) must outlive the window.
    NetworkCheckDialog(DeviceModel& model, UserPrompts& prompts, const PcInterfaces& interfaces,
                       QWidget* parent = nullptr, NetCheckTimeouts timeouts = {});
    ~NetworkCheckDialog() override;

    // Fills the address and ports from the module's records as last read,
    // then starts the check (nothing in simulation mode).
    void checkModule();
    // Starts the check of the typed address and ports; false when they are
    // refused (the user was told why) or in simulation mode.
    bool startCheck();
    void cancelCheck();
    bool running() const;
    const NetworkCheck& check() const { return *check_; }

    QTableWidget* stepList() const { return steps_; }
    QLabel* resultLabel() const { return result_; }
    IpAddressEdit* addressEdit() const { return address_; }
    QLineEdit* modbusPortEdit() const { return modbusPort_; }
    QLineEdit* bacnetPortEdit() const { return bacnetPort_; }
    QPushButton* startButton() const { return start_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showStep(int index);
    void showFinished();
    bool simulation() const;

    DeviceModel& model_;
    UserPrompts& prompts_;
    std::unique_ptr<NetworkCheck> check_;
    IpAddressEdit* address_ = nullptr;
    QLineEdit* modbusPort_ = nullptr;
    QLineEdit* bacnetPort_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* close_ = nullptr;
    QTableWidget* steps_ = nullptr;
    QLabel* result_ = nullptr;
    uint32_t moduleMask_ = 0xFFFFFF00u;
    uint32_t moduleAddress_ = 0;
};

// The one network check window of `parent` (made on first use), shown,
// raised and checking the module.
NetworkCheckDialog* OpenNetworkCheck(QWidget* parent, DeviceModel& model, UserPrompts& prompts);

}  // namespace rkv::ui
