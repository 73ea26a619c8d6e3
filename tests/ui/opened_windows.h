// Every window the main window opens, each made on its own over the test's
// model: the two sensor editors, the description editor, the About box, the
// trend window, the comparison (with one row that differs), the history and
// the network check window, in that order.
#pragma once

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "operations/config_compare.h"
#include "operations/network_target.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/comparedialog.h"
#include "ui/main/historydialog.h"
#include "ui/main/netcheckdialog.h"
#include "ui/main/rkv210dlg.h"
#include "ui/main/trend_window.h"
#include "ui/pages/sensor_lists.h"
#include "ui/pages/setappointment.h"

namespace rkv::test {

class OpenedWindows {
public:
    std::vector<std::unique_ptr<QWidget>> make(DeviceModel& model, UserPrompts& prompts, ui::CRKV210Dlg& main) {
        using namespace rkv::ui;
        std::vector<std::unique_ptr<QWidget>> all;
        TInParams tIn{};
        AInParams aIn{};
        DescriptionSlot slot{};
        all.push_back(std::make_unique<CSetTIn>(0, tIn, prompts, nullptr));
        all.push_back(std::make_unique<CSetAIn>(0, aIn, prompts, nullptr));
        all.push_back(std::make_unique<CSetAppointment>(DescriptionKind::DiscreteInputs, 0, slot, nullptr));
        all.push_back(std::make_unique<CAboutDlg>(nullptr));
        all.push_back(std::make_unique<TrendWindow>(main.trend(), model, prompts));
        const Configuration module = ConfigurationFromModule(model);
        Configuration file = module;
        file.tIns.t[0].sensorType = static_cast<decltype(file.tIns.t[0].sensorType)>(module.tIns.t[0].sensorType + 1);
        all.push_back(std::make_unique<CompareDialog>(model, prompts, file, QStringLiteral("a.cfg"),
                                                       [] { return false; }));
        all.push_back(std::make_unique<HistoryDialog>(prompts, historyRoot_.path(), QString(), true));
        all.push_back(std::make_unique<NetworkCheckDialog>(model, prompts, pcs_));
        return all;
    }

private:
    QTemporaryDir historyRoot_;
    SystemPcInterfaces pcs_;
};

}  // namespace rkv::test
