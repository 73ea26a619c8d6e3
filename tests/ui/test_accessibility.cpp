// What a screen reader hears: every control a user reaches has a name that
// tells it apart, taken from its template; the status lists speak their
// pictures and the row the user is on, and say so when it changes.
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "tests/ui/ui_fixture.h"
#include "operations/config_compare.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/comparedialog.h"
#include "ui/main/historydialog.h"
#include "ui/main/trend_window.h"
#include "ui/main/dialog_template.h"
#include "ui/main/ip_address_edit.h"
#include "ui/pages/controlpage.h"
#include "rules/sensor_rules.h"
#include "ui/pages/sensor_lists.h"
#include "ui/pages/setappointment.h"
#include "ui/pages/settingspage.h"
#include "ui/service/loadpage.h"
#include "ui/service/stend.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// The name a screen reader is given for `w`. (A drop-down's name is its
// current item on Linux, whose screen readers name it by the label that
// labels it; elsewhere it is its accessible name.)
QString SpokenName(QWidget* w) {
    if (qobject_cast<QComboBox*>(w)) return w->accessibleName();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// The texts of the labels that label `w`, as a screen reader finds them.
QStringList LabelledBy(QWidget* w) {
    QStringList texts;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (face == nullptr) return texts;
    for (const auto& relation : face->relations(QAccessible::Label)) texts << relation.first->text(QAccessible::Name);
    return texts;
}

bool TakesFocus(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; }

// --- the names derived from a template ------------------------------------

using K = ControlKind;

const ControlSpec kSample[] = {
    {K::Group, -1, "Дата и &время", 5, 5, 200, 60},
    {K::Label, -1, "Часовой пояс:", 10, 18, 50, 13},
    {K::Edit, 101, nullptr, 62, 18, 40, 13},                  // label on its left
    {K::Label, -1, "Комментарий\nпользователя:", 10, 34, 100, 10},
    {K::Edit, 102, nullptr, 10, 45, 100, 13},                 // label above
    {K::Button, 103, "  Записать в контроллер", 120, 45, 80, 15},
    {K::CheckBox, 104, nullptr, 120, 18, 10, 10},             // label on its right
    {K::Label, -1, "DHCP", 132, 18, 40, 10},
    {K::Group, -1, "Ethernet", 5, 70, 200, 60},
    {K::List, 105, nullptr, 10, 82, 100, 40},                 // only its group
    {K::Button, 106, "Записать в контроллер", 120, 110, 80, 15},
    {K::Label, -1, "AO1:", 10, 140, 20, 9},
    {K::Button, 107, "Установить", 40, 138, 50, 15},
    {K::Label, -1, "AO2:", 10, 160, 20, 9},
    {K::Button, 108, "Установить", 40, 158, 50, 15},
    {K::Date, 109, nullptr, 100, 140, 50, 14, Flag::None, 0, nullptr, "Дата"},
    {K::Progress, 110, nullptr, 100, 160, 50, 14},            // no label: no name
    {K::Label, 111, "Статус", 10, 180, 50, 9},
};

TEST(AccessibleNames, TakenFromCaptionLabelsAndGroups) {
    const std::vector<QString> names = AccessibleNames(kSample);
    ASSERT_EQ(names.size(), std::size(kSample));
    const std::map<int, const char*> expected = {
        {101, "Часовой пояс"},
        {102, "Комментарий пользователя"},
        {103, "Записать в контроллер (Дата и время)"},
        {104, "DHCP"},
        {105, "Ethernet"},
        {106, "Записать в контроллер (Ethernet)"},
        {107, "Установить (AO1)"},
        {108, "Установить (AO2)"},
        {109, "Дата"},
        {110, ""},
    };
    for (size_t n = 0; n < std::size(kSample); ++n) {
        const ControlSpec& entry = kSample[n];
        if (entry.kind == K::Label || entry.kind == K::Group) {
            EXPECT_TRUE(names[n].isEmpty()) << "labels and groups speak their own text";
            continue;
        }
        ASSERT_TRUE(expected.count(entry.id)) << entry.id;
        EXPECT_EQ(names[n], QString::fromUtf8(expected.at(entry.id))) << entry.id;
    }
}

TEST(AccessibleNames, BuilderGivesThemToTheWidgetsAndTheirParts) {
    TestApplication();
    const ControlSpec table[] = {
        {K::Label, -1, "IP адрес:", 5, 5, 50, 13},
        {K::IpAddress, 201, nullptr, 60, 5, 100, 13},
        {K::Button, 202, "ОК", 60, 25, 50, 14},
    };
    QWidget window;
    BuildTemplate(&window, table);
    auto* address = ControlById<IpAddressEdit>(&window, 201);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(SpokenName(address), QStringLiteral("IP адрес"));
    int parts = 0;
    for (QWidget* part : address->findChildren<QWidget*>()) {
        if (!TakesFocus(part)) continue;
        ++parts;
        EXPECT_EQ(SpokenName(part), QStringLiteral("IP адрес")) << "a field of the address";
    }
    EXPECT_GT(parts, 0);
    EXPECT_EQ(SpokenName(ControlById(&window, 202)), QStringLiteral("ОК"));
}

// --- every window ----------------------------------------------------------

class WindowsTest : public DialogFixture {
protected:
    WindowsTest() : DialogFixture(QStringLiteral("/C")) { makeDialog(); }

    // The main window and every dialog it opens.
    std::vector<std::unique_ptr<QWidget>> dialogs() {
        std::vector<std::unique_ptr<QWidget>> all;
        TInParams tIn{};
        AInParams aIn{};
        DescriptionSlot slot{};
        all.push_back(std::make_unique<CSetTIn>(0, tIn, prompts, nullptr));
        all.push_back(std::make_unique<CSetAIn>(0, aIn, prompts, nullptr));
        all.push_back(std::make_unique<CSetAppointment>(DescriptionKind::DiscreteInputs, 0, slot, nullptr));
        all.push_back(std::make_unique<CAboutDlg>(nullptr));
        // The trend, comparison and history windows.
        all.push_back(std::make_unique<TrendWindow>(dialog->trend(), model, prompts));
        const Configuration module = ConfigurationFromModule(model);
        Configuration file = module;
        file.tIns.t[0].sensorType = static_cast<decltype(file.tIns.t[0].sensorType)>(module.tIns.t[0].sensorType + 1);
        all.push_back(std::make_unique<CompareDialog>(model, prompts, file, QStringLiteral("a.cfg"),
                                                       [] { return false; }));
        all.push_back(std::make_unique<HistoryDialog>(prompts, historyRoot.path(), QString(), true));
        return all;
    }
    QTemporaryDir historyRoot;

    QString name(const QWidget* root, int id) { return SpokenName(ControlById(root, id)); }
};

// Each control a user reaches by Tab, in each window, has a name; within one
// page or dialog no two controls share one (the parts of one control do).
TEST_F(WindowsTest, EveryFocusableControlHasItsOwnName) {
    std::vector<QWidget*> roots{dialog.get()};
    const auto owned = dialogs();
    for (const auto& d : owned) roots.push_back(d.get());
    int checked = 0;
    for (QWidget* root : roots) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!TakesFocus(w)) continue;
            ++checked;
            EXPECT_FALSE(SpokenName(w).trimmed().isEmpty())
                << root->objectName().toStdString() << ": " << w->metaObject()->className() << " "
                << w->objectName().toStdString() << " in " << w->parentWidget()->objectName().toStdString();
        }
    }
    EXPECT_GT(checked, 100) << "the walk reached the pages";
    std::cout << "[ walk     ] " << checked << " focusable controls in " << roots.size() << " windows\n";

    // Names are told apart within each page and dialog.
    std::vector<QWidget*> areas{dialog->clientArea()};
    CRKV210Sheet& sheet = dialog->sheet();
    for (int n = 0; n < sheet.count(); ++n) areas.push_back(sheet.widget(n));
    for (const auto& d : owned) areas.push_back(d.get());
    for (QWidget* area : areas) {
        std::multiset<QString> names;
        for (QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (TakesFocus(w)) names.insert(SpokenName(w));
        for (const QString& n : names) EXPECT_EQ(names.count(n), 1u) << n.toStdString();
    }
}

TEST_F(WindowsTest, NamesAListenerUnderstands) {
    const struct {
        QWidget* root;
        int id;
        const char* name;
    } cases[] = {
        {&dialog->sheet().settingsPage, IDC_IP_ADDRESS, "IP адрес"},
        {&dialog->sheet().settingsPage, IDC_TIME_ZONE, "Часовой пояс"},
        {&dialog->sheet().settingsPage, IDC_NTP_SERVER, "NTP сервер"},
        {&dialog->sheet().settingsPage, IDC_WRITE_SNTP, "Записать в контроллер (Дата и время)"},
        {&dialog->sheet().settingsPage, IDC_WRITE_ETHERNET,
         "Записать в контроллер (Ethernet, Modbus TCP / RTU, BACnet / IP)"},
        {&dialog->sheet().settingsPage, IDC_COMMENT, "Комментарий пользователя"},
        {&dialog->sheet().settingsPage, IDC_LIST_TINS, "Датчики температуры (Tx)"},
        {&dialog->sheet().controlPage, IDC_AO_MANUAL1, "AO1 (Управление аналоговыми выходами AOx)"},
        {&dialog->sheet().controlPage, IDC_AO_START1 + 1, "AO2 (При старте)"},
        {&dialog->sheet().controlPage, IDC_AO_LINK_LOSS1 + 3, "AO4 (При отсутствии связи)"},
        {&dialog->sheet().controlPage, IDC_AO_SET1 + 2, "Установить (AO3)"},
        {&dialog->sheet().controlPage, IDC_WRITE_WDR, "Записать в контроллер (Значение аналоговых выходов AOx)"},
        {&dialog->sheet().controlPage, IDC_LINK_LOSS_TIME, "Время отсутствия связи"},
        {&dialog->sheet().controlPage, IDC_BACNET_LINK_LOSS_TIME, "Время отсутствия связи BACnet IP"},
        {&dialog->sheet().loadPage, IDC_UPDATE_PROGRESS, "Обновление ПО"},
        {&dialog->sheet().loadPage, IDC_IMAGE_PATH, "Файл (*.rkv)"},
        {&dialog->sheet().stendPage, IDC_SERIAL_MONTH, "Серийный номер: месяц"},
        {dialog->clientArea(), IDC_LIST_DI, "Состояние дискретных входов"},
        {dialog->clientArea(), IDC_LIST_AOUT, "Состояние аналоговых выходов"},
    };
    for (const auto& c : cases) EXPECT_EQ(name(c.root, c.id), QString::fromUtf8(c.name)) << c.id;
    EXPECT_EQ(SpokenName(&dialog->sheet()), QStringLiteral("Страницы"));

    const auto owned = dialogs();
    EXPECT_EQ(name(owned[0].get(), IDC_SENSOR_TYPE), QStringLiteral("Тип датчика"));
    EXPECT_EQ(name(owned[1].get(), IDC_SENSOR_LOW), QStringLiteral("Значение при 0V / 0mA / 4mA"));
    EXPECT_EQ(name(owned[2].get(), IDC_APPOINTMENT_TEXT), QStringLiteral("Назначение"));
}

// A control named by a label is labelled by it, as AT-SPI screen readers
// (Orca) look for it; a drop-down is announced only that way on Linux.
TEST_F(WindowsTest, ControlsNamedByALabelAreLabelledByIt) {
    const auto owned = dialogs();
    EXPECT_EQ(LabelledBy(ControlById(owned[0].get(), IDC_SENSOR_TYPE)), QStringList{QStringLiteral("Тип датчика:")});
    CSettingsPage& settings = dialog->sheet().settingsPage;
    EXPECT_EQ(LabelledBy(ControlById(&settings, IDC_BAUD)), QStringList{QStringLiteral("Скорость обмена:")});
    EXPECT_EQ(LabelledBy(ControlById(&settings, IDC_IP_MASK)), QStringList{QStringLiteral("Маска:")});
    EXPECT_TRUE(LabelledBy(ControlById(&settings, IDC_WRITE_SNTP)).isEmpty()) << "a button names itself";
}

// --- the status lists announce their values -------------------------------
// Qt tells screen readers of each change of a widget's accessible description
// (QWidget::setAccessibleDescription); offscreen there is no screen reader to
// hear it, so the tests check the descriptions themselves.

class StatusAnnounceTest : public DialogFixture {
protected:
    StatusAnnounceTest() { makeDialog(); }
};

TEST_F(StatusAnnounceTest, PicturesAndTheCurrentRowAreSpoken) {
    QTableWidget* di = list(IDC_LIST_DI);
    QTableWidget* ain = list(IDC_LIST_AIN);
    EXPECT_EQ(di->item(0, 0)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("DI1, разомкнут"));
    EXPECT_EQ(di->accessibleDescription(), QStringLiteral("DI1, разомкнут, Описание: ---"));

    model.exchange.status.diStates = 0x01;
    model.exchange.status.faultBits = 0x01;
    model.exchange.status.values[0] = 23.5f;
    model.exchange.status.adcCodes[0] = 1234;
    dialog->OnUsbNotify(USB_ReadStatus, 1);
    EXPECT_EQ(di->item(0, 0)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("DI1, замкнут"));
    EXPECT_EQ(di->accessibleDescription(), QStringLiteral("DI1, замкнут, Описание: ---"));
    EXPECT_EQ(ain->accessibleDescription(),
              QStringLiteral("1 ( T1 ), ошибка, Значение: 23.50, ADC: 1234, Описание: ---"));

    // A description read from the module joins its row.
    SetKnownIdentity(model.exchange);
    dialog->OnUsbNotify(USB_ReadAppointments, 1);
    EXPECT_EQ(di->accessibleDescription(), QStringLiteral("DI1, замкнут, Описание: Авария"));

    // Moving to another row speaks that row.
    ain->setCurrentCell(10, 0);
    EXPECT_EQ(ain->accessibleDescription(), QStringLiteral("Батарейка, ошибка, Значение: 0.00 V"));
}

}  // namespace
}  // namespace rkv::test
