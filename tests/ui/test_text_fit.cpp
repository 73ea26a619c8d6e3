// Every window built with each dialog font the program may pick: every text
// fits its control, no control leaves its group or covers another. The run
// is repeated at 125, 150 and 200 % screen scaling (QT_SCALE_FACTOR).
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/ui/text_fit.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/comparedialog.h"
#include "ui/main/dialog_template.h"
#include "ui/main/ip_address_edit.h"
#include "ui/pages/sensor_lists.h"
#include "ui/pages/setappointment.h"
#include "ui/pages/settingspage.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

QFont PixelFont(const char* family, int pixels) {
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(pixels);
    return font;
}

struct FontCase {
    std::string name;
    DialogStyle style;
};

// What the program picks on this machine, what it picks on one with only
// plain DejaVu Sans, and on one with neither: the platform's dialog font,
// here this platform's own and stand-ins for other platforms' (a wider serif,
// a larger sans serif as a desktop with large fonts has, and a monospaced
// font, whose digits and spaces are as wide as its letters).
std::vector<FontCase> FontsTheProgramMayPick() {
    TestApplication();
    const QStringList installed = QFontDatabase::families();
    const QFont platform = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return {
        {"tuned", PickDialogStyle(installed, platform)},
        {"fallback", PickDialogStyle({QString::fromLatin1(kFallbackFontFamily)}, platform)},
        {"platform", PickDialogStyle({}, platform)},
        {"serif_platform", PickDialogStyle({}, PixelFont("DejaVu Serif", 12))},
        {"large_platform", PickDialogStyle({}, PixelFont("DejaVu Sans", 13))},
        {"mono_platform", PickDialogStyle({}, PixelFont("DejaVu Sans Mono", 12))},
    };
}

// Uses a dialog style (and its font as the application's) while it lives.
class ScopedDialogStyle {
public:
    explicit ScopedDialogStyle(const DialogStyle& style) : previous_(CurrentDialogStyle()) {
        UseDialogStyle(style);
        QApplication::setFont(style.font);
    }
    ~ScopedDialogStyle() {
        UseDialogStyle(previous_);
        QApplication::setFont(previous_.font);
    }

private:
    DialogStyle previous_;
};

// A control a user reads or works (not a page or a group holding some).
bool IsControl(const QWidget* w) {
    for (const char* kind : {"QAbstractButton", "QLabel", "QLineEdit", "QComboBox", "QAbstractSpinBox",
                             "QAbstractItemView", "QProgressBar"})
        if (w->inherits(kind)) return true;
    return false;
}

// The main window in service mode (every page) and each dialog it opens,
// showing their widest values.
class EveryWindow {
public:
    EveryWindow() {
        ApplyDefaults(model_, StendModeFromArguments(QStringLiteral("/C")));
        main_ = std::make_unique<CRKV210Dlg>(model_, emulator_, prompts_);
        showWidestValues();
        TInParams tIn{};
        AInParams aIn{};
        DescriptionSlot slot{};
        dialogs_.push_back(std::make_unique<CSetTIn>(3, tIn, prompts_, nullptr));
        dialogs_.push_back(std::make_unique<CSetAIn>(5, aIn, prompts_, nullptr));
        dialogs_.push_back(std::make_unique<CSetAppointment>(DescriptionKind::AnalogInputs, 9, slot, nullptr));
        dialogs_.push_back(std::make_unique<CAboutDlg>(nullptr));
        dialogs_.push_back(longestComparison());
        // Message boxes as the program shows them: a question with two
        // buttons and a range message of two lines.
        for (const char* text : {"Невозможно открыть устройство:\nВключить режим имитации опроса контроллера?",
                                 "Значение <MIN допустимое> должно быть в диапазоне:\n от -1000  до  1000"}) {
            auto box = std::make_unique<QMessageBox>();
            QtPrompts::setUpMessageBox(*box, QString::fromUtf8(text), PromptIcon::Question, PromptButtons::OkCancel);
            dialogs_.push_back(std::move(box));
        }
    }

    CRKV210Dlg& main() { return *main_; }

    // The problems of every window, each shown (every page of the main
    // window made current once, so each has been laid out).
    QStringList problems() {
        QStringList found;
        main_->show();
        QTabWidget& sheet = main_->sheet();
        for (int n = 0; n < sheet.count(); ++n) {
            sheet.setCurrentIndex(n);
            QCoreApplication::processEvents();
        }
        for (const QString& problem : TextFitProblems(main_.get())) found << QStringLiteral("main: ") + problem;
        for (const QString& problem : scrollProblems()) found << QStringLiteral("main: ") + problem;
        main_->hide();
        for (const auto& dialog : dialogs_) {
            dialog->show();
            QCoreApplication::processEvents();
            for (const QString& problem : TextFitProblems(dialog.get()))
                found << dialog->windowTitle() + QStringLiteral(": ") + problem;
            dialog->hide();
        }
        return found;
    }

    std::vector<QWidget*> windows() {
        std::vector<QWidget*> all{main_.get()};
        for (const auto& dialog : dialogs_) all.push_back(dialog.get());
        return all;
    }

private:
    // The window fitted to the screen this run has (QT_SCALE_FACTOR over
    // the screen the test's configuration gives): the worker's status, the
    // counters, the clock and the module's identity show whole at every
    // scroll position, and every other control can be scrolled whole into
    // view.
    QStringList scrollProblems() {
        QStringList found;
        main_->fitToScreen();
        QCoreApplication::processEvents();
        QScrollArea* area = main_->scrollArea();
        const QRect screen = main_->screen()->availableGeometry();
        const QString size = QStringLiteral(" on a %1 x %2 screen").arg(screen.width()).arg(screen.height());
        const auto whole = [&](const QWidget* w, const QWidget* in, const QRect& room) {
            return room.contains(QRect(w->mapTo(in, QPoint(0, 0)), w->size()));
        };
        for (int x : {area->horizontalScrollBar()->minimum(), area->horizontalScrollBar()->maximum()}) {
            for (int y : {area->verticalScrollBar()->minimum(), area->verticalScrollBar()->maximum()}) {
                area->horizontalScrollBar()->setValue(x);
                area->verticalScrollBar()->setValue(y);
                for (int id : {IDC_USB_COMMAND, IDC_GOOD_ANSWERS, IDC_ERRORS, IDC_MODULE_TIME, IDC_MODEL,
                               IDC_FW_VERSION, IDC_SERIAL}) {
                    const QWidget* label = ControlById(main_.get(), id);
                    const bool scrolled = area->widget()->isAncestorOf(label);
                    const QWidget* in = scrolled ? area->viewport() : static_cast<const QWidget*>(main_.get());
                    if (!whole(label, in, in->rect()))
                        found << QStringLiteral("%1 \"%2\" cut by the scroll at %3, %4").arg(id).arg(
                                     ControlById<QLabel>(main_.get(), id)->text()).arg(x).arg(y) + size;
                }
            }
        }
        area->horizontalScrollBar()->setValue(0);
        area->verticalScrollBar()->setValue(0);
        const QSize viewport = area->viewport()->size();
        for (const QWidget* w : area->widget()->findChildren<QWidget*>()) {
            // The controls, not the pages and groups that hold them.
            if (!w->isVisible() || w->isWindow() || !IsControl(w)) continue;
            if (w->width() > viewport.width() || w->height() > viewport.height())
                found << QStringLiteral("%1 %2 x %3 larger than the scroll area's view %4 x %5")
                             .arg(w->objectName())
                             .arg(w->width())
                             .arg(w->height())
                             .arg(viewport.width())
                             .arg(viewport.height()) + size;
        }
        found << sidewaysProblems(size);
        return found;
    }

    // Nothing on any page needs a sideways scroll: the client area is no
    // wider than the scroll area's view, and with the view at its left edge
    // every control of every page shows whole once the area is scrolled
    // down to it. The network group's write button, at the right edge of the
    // settings page, is named on its own.
    QStringList sidewaysProblems(const QString& size) {
        QStringList found;
        QScrollArea* area = main_->scrollArea();
        QWidget* client = area->widget();
        QScrollBar* across = area->horizontalScrollBar();
        QScrollBar* down = area->verticalScrollBar();
        const QWidget* view = area->viewport();
        QTabWidget& sheet = main_->sheet();
        if (sheet.width() > view->width()) {
            // The pages keep their dialog-unit places, so a page host wider
            // than the view (a large font at 200 %) scrolls sideways in any
            // arrangement: then it stands alone in its column, and the client
            // area is no wider than it.
            if (main_->arrangement() != ClientArrangement::OneColumn || client->width() != sheet.width())
                found << QStringLiteral("the page host, %1 wide, is wider than the view, %2 wide, but the "
                                        "client area is %3 wide, not one column")
                             .arg(sheet.width())
                             .arg(view->width())
                             .arg(client->width()) + size;
            return found;
        }
        if (client->width() > view->width())
            found << QStringLiteral("the client area, %1 wide, is wider than the scroll area's view, %2 wide")
                         .arg(client->width())
                         .arg(view->width()) + size;
        // The control's place in the view once scrolled down to its top (or as
        // far as the scroll goes), the view at its left edge.
        const auto scrolledTo = [&](const QWidget* w) {
            across->setValue(across->minimum());
            down->setValue(std::clamp(w->mapTo(client, QPoint(0, 0)).y(), down->minimum(), down->maximum()));
            return QRect(w->mapTo(view, QPoint(0, 0)), w->size());
        };
        const int shown = sheet.currentIndex();
        for (int page = 0; page < sheet.count(); ++page) {
            sheet.setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (const QWidget* w : client->findChildren<QWidget*>()) {
                if (!w->isVisible() || w->isWindow() || !IsControl(w)) continue;
                if (w->height() > view->height()) continue;  // reported above
                const QRect place = scrolledTo(w);
                if (!view->rect().contains(place))
                    found << QStringLiteral("%1 (%2) at %3, %4 in the view scrolled down to it, the view %5 x %6")
                                 .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                : w->objectName(),
                                      sheet.tabText(page))
                                 .arg(place.x())
                                 .arg(place.y())
                                 .arg(view->width())
                                 .arg(view->height()) + size;
            }
        }
        sheet.setCurrentIndex(0);
        QCoreApplication::processEvents();
        const QWidget* write = ControlById(&main_->sheet().settingsPage, IDC_WRITE_ETHERNET);
        const QRect place = scrolledTo(write);
        if (!write->isVisible() || !view->rect().contains(place))
            found << QStringLiteral("the network group's write button at %1, %2 (%3 x %4) not in the view %5 x %6 "
                                    "scrolled down to it")
                         .arg(place.x())
                         .arg(place.y())
                         .arg(place.width())
                         .arg(place.height())
                         .arg(view->width())
                         .arg(view->height()) + size;
        sheet.setCurrentIndex(shown);
        across->setValue(across->minimum());
        down->setValue(down->minimum());
        return found;
    }

    void showWidestValues() {
        StatusBlock& s = model_.exchange.status;
        s.diStates = 0x3F;
        s.faultBits = 0x7FF;
        for (int n = 0; n < 10; ++n) {
            s.values[n] = -100.25f;
            s.adcCodes[n] = 16777215;  // the largest 24-bit code, a sensor in fault
        }
        for (int n = 0; n < 4; ++n) {
            s.aoVolts[n] = 10.0f;
            s.dacCodes[n] = 4095;
        }
        s.batteryVolts = 3.3f;
        s.date = (2028u << 16) | (12u << 8) | 28u;
        s.time = (23u << 16) | (58u << 8) | 58u;
        std::memset(s.mac, 0xFF, sizeof s.mac);
        for (uint8_t* address : {s.ip, s.mask, s.gateway, s.dns}) std::memset(address, 255, 4);
        main_->OnUsbNotify(USB_ReadStatus, 1);
        AvsncBlock& a = model_.exchange.avsnc;
        a.fwMajor = 99;
        a.fwMinor = 99;
        a.serialYear = 99;
        a.serialMonth = 12;
        a.serialNumber = 999;
        main_->OnUsbNotify(USB_ReadAVSNC, 1);
        model_.SoftwareCode.store(0x8100);
        main_->OnUsbNotify(USB_ReadSoftwareCode, 1);
        // The longest description of every channel (19 letters, the widest).
        AppointmentsBlock& d = model_.exchange.appointments;
        for (auto& text : d.text) ToDeviceText(QString(19, QChar(0x0428)), text, 19);  // "Ш"
        main_->OnUsbNotify(USB_ReadAppointments, 1);
        main_->OnUsbNotify(USB_ReadAppointments, 0);  // the longest command name
        // The counters at their largest count.
        for (int id : {IDC_GOOD_ANSWERS, IDC_ERRORS})
            ControlById<QLabel>(main_.get(), id)->setText(QString::asprintf("%d", INT_MAX));
        for (IpAddressEdit* address : main_->findChildren<IpAddressEdit*>()) address->setAddress(0xFFFFFFFF);
    }

    // The comparison window with its longest rows: every parameter shown,
    // the calibration's too (service mode), each value at its widest, the
    // second column named after a history entry.
    std::unique_ptr<QDialog> longestComparison() {
        for (auto* flag : {&compared_.TInsValid, &compared_.AInsValid, &compared_.EthernetValid, &compared_.AvsncValid,
                           &compared_.SntpValid, &compared_.WdrValid, &compared_.AppointmentsValid})
            flag->store(true);
        compared_.SoftwareCode.store(0x8100);
        Configuration file = ConfigurationFromModule(compared_);
        for (TInParams& t : file.tIns.t) t.min = t.max = -12345.67f;
        for (AInParams& a : file.aIns.a) a.lowValue = a.highValue = a.min = a.max = a.correction = -12345.67f;
        for (int n = 0; n < 4; ++n) file.wdr.aoStart[n] = file.wdr.aoLinkLoss[n] = -12345.67f;
        for (uint8_t* address : {file.ethernet.ip, file.ethernet.mask, file.ethernet.gateway, file.ethernet.dns})
            std::memset(address, 255, 4);
        ToDeviceText(QString(47, QChar(0x0428)), file.comment, 47);  // "Ш", the widest letter
        ToDeviceText(QString(23, QChar(0x0428)), file.sntp.ntpServer, 23);
        for (auto& text : file.appointments.text) ToDeviceText(QString(19, QChar(0x0428)), text, 19);
        CompareSetup setup;
        setup.mode = CompareMode::ModuleWithHistory;
        setup.serviceMode = true;
        setup.nameA = QStringLiteral("В модуле");
        setup.nameB = HistoryEntryName(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)));
        auto dialog = std::make_unique<CompareDialog>(compared_, prompts_, file, setup, setup.nameB,
                                                       [] { return false; });
        dialog->showAllBox()->setChecked(true);
        return dialog;
    }

    DeviceModel model_;
    DeviceModel compared_;
    ModuleEmulator emulator_;
    FakePrompts prompts_;
    std::unique_ptr<CRKV210Dlg> main_;
    std::vector<std::unique_ptr<QDialog>> dialogs_;
};

class TextFitTest : public ::testing::TestWithParam<size_t> {
protected:
    TextFitTest() { TestApplication(); }
};

TEST_P(TextFitTest, EveryWindowFitsItsTexts) {
    const FontCase font = FontsTheProgramMayPick().at(GetParam());
    SCOPED_TRACE(font.style.font.toString().toStdString());
    const ScopedDialogStyle use(font.style);
    EveryWindow windows;
    const QStringList problems = windows.problems();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachFont, TextFitTest, ::testing::Range<size_t>(0, 6),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return FontsTheProgramMayPick().at(param.param).name;
                         });

// A template made too small for its texts, control by control, and the same
// template with room: the check names each control that does not fit.
enum : int { kNarrowLabel = 11, kNarrowButton, kNarrowCheck, kNarrowCombo, kNarrowEdit, kStray, kRoomyLabel };

const ControlSpec kTooNarrow[] = {
    {ControlKind::Group, 10, "Контроль четности и стоп-биты", 5, 5, 40, 90},
    {ControlKind::Label, kNarrowLabel, "Скорость обмена:", 10, 18, 30, 9},
    {ControlKind::Button, kNarrowButton, "Записать в контроллер", 10, 30, 30, 14},
    {ControlKind::CheckBox, kNarrowCheck, " DHCP: автоматическое определение", 10, 48, 30, 10},
    {ControlKind::ComboBox, kNarrowCombo, nullptr, 10, 62, 30, 14},
    {ControlKind::Edit, kNarrowEdit, "192.168.100.200", 10, 80, 30, 13},
    {ControlKind::Label, kStray, "AO1:", 25, 88, 30, 9},
};

const ControlSpec kRoomy[] = {
    {ControlKind::Group, 10, "Контроль четности и стоп-биты", 5, 5, 200, 110},
    {ControlKind::Label, kNarrowLabel, "Скорость обмена:", 10, 18, 150, 9},
    {ControlKind::Button, kNarrowButton, "Записать в контроллер", 10, 30, 150, 14},
    {ControlKind::CheckBox, kNarrowCheck, " DHCP: автоматическое определение", 10, 48, 190, 10},
    {ControlKind::ComboBox, kNarrowCombo, nullptr, 10, 62, 150, 14},
    {ControlKind::Edit, kNarrowEdit, "192.168.100.200", 10, 80, 150, 13},
    {ControlKind::Label, kStray, "AO1:", 10, 96, 30, 9},
};

QStringList ProblemsOf(std::span<const ControlSpec> table) {
    QDialog dialog;
    dialog.setFont(DialogFont());
    dialog.resize(DluSize(220, 130));
    BuildTemplate(&dialog, table);
    ControlById<QComboBox>(&dialog, kNarrowCombo)->addItems({"115200", "RS485 и Ethernet"});
    dialog.show();
    QCoreApplication::processEvents();
    return TextFitProblems(&dialog);
}

// A tree's rows at every level and its column titles: a column narrower
// than a text (after the row's indent and tick box) is named, one wide
// enough is not.
TEST(TextFitCheck, NamesATreeColumnTooNarrowForItsRowsOrTitle) {
    TestApplication();
    QTreeWidget tree;
    tree.setColumnCount(2);
    tree.setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Запись истории от 28.12.2026 23:58:58")});
    auto* group = new QTreeWidgetItem(&tree, {QStringLiteral("Аналоговые выходы")});
    group->setFirstColumnSpanned(true);
    auto* row = new QTreeWidgetItem(group, {QStringLiteral("AO2: Значение при отсутствии связи включено"),
                                            QStringLiteral("ДА")});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    group->setExpanded(true);
    tree.header()->setStretchLastSection(false);
    tree.resize(900, 300);
    tree.show();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(tree.font());
    const int name = metrics.horizontalAdvance(row->text(0));
    // Wide enough for the text alone, not for the indents and the box before it.
    tree.setColumnWidth(0, name + 8);
    tree.setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("Запись истории")));
    QStringList problems = TextFitProblems(&tree);
    const auto named = [&](const QString& text) {
        return std::any_of(problems.begin(), problems.end(), [&](const QString& p) { return p.contains(text); });
    };
    EXPECT_TRUE(named(row->text(0))) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(named(tree.headerItem()->text(1))) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(named(QStringLiteral("Аналоговые выходы"))) << "a row across the columns is not measured";
    tree.setColumnWidth(0, name + 3 * tree.indentation() + 60);
    tree.setColumnWidth(1, metrics.horizontalAdvance(tree.headerItem()->text(1)) + 40);
    problems = TextFitProblems(&tree);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(TextFitCheck, NamesEachControlTooSmallForItsText) {
    TestApplication();
    const QStringList problems = ProblemsOf(kTooNarrow);
    const auto reported = [&](int id, const char* what) {
        const QRegularExpression named(QStringLiteral("(^| )%1 \"").arg(id));
        for (const QString& problem : problems)
            if (problem.contains(named) && problem.contains(QString::fromUtf8(what))) return true;
        return false;
    };
    EXPECT_TRUE(reported(10, "needs")) << "the group's title";
    EXPECT_TRUE(reported(kNarrowLabel, "needs"));
    EXPECT_TRUE(reported(kNarrowButton, "needs"));
    EXPECT_TRUE(reported(kNarrowCheck, "needs"));
    EXPECT_TRUE(reported(kNarrowCombo, "RS485 и Ethernet"));
    EXPECT_TRUE(reported(kNarrowEdit, "needs"));
    EXPECT_TRUE(reported(kStray, "leaves group"));
    EXPECT_TRUE(reported(kStray, "overlaps")) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(TextFitCheck, FindsNothingWhereEveryTextHasRoom) {
    TestApplication();
    const QStringList problems = ProblemsOf(kRoomy);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// --- the choice of the font ------------------------------------------------

// Linux build machines get the tuned font from tools/install-deps.sh, and a
// missing one fails there. Windows has no DejaVu fonts of its own: the
// tests that measure the tuned font itself cannot run there.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_TUNED_FONT()                                                                        \
    if (!QFontDatabase::families().contains(QString::fromLatin1(kTunedFontFamily)))                      \
    GTEST_SKIP() << kTunedFontFamily << " is not installed on this Windows: its widths cannot be measured"
#else
#define SKIP_WITHOUT_TUNED_FONT() static_cast<void>(0)
#endif

TEST(DialogFontChoice, TunedFontOnThisMachineWithTheTunedGrid) {
    TestApplication();
    SKIP_WITHOUT_TUNED_FONT();
    // The build machine has DejaVu Sans Condensed (tools/install-deps.sh);
    // its measured widths are the constants the units are scaled against.
    const DialogStyle style = PickDialogStyle(QFontDatabase::families(), QFont());
    EXPECT_EQ(style.font.family(), QString::fromLatin1(kTunedFontFamily));
    EXPECT_EQ(style.font.pixelSize(), 11);
    EXPECT_DOUBLE_EQ(style.unitX, 1.5);
    EXPECT_DOUBLE_EQ(style.unitY, 1.625);
    EXPECT_EQ(DialogFont().family(), QString::fromLatin1(kTunedFontFamily)) << "what the program itself picks";
}

TEST(DialogFontChoice, PlainDejaVuSansWhenTheCondensedOneIsMissing) {
    TestApplication();
    const DialogStyle style =
        PickDialogStyle({QStringLiteral("Liberation Sans"), QString::fromLatin1(kFallbackFontFamily)}, QFont());
    EXPECT_EQ(style.font.family(), QString::fromLatin1(kFallbackFontFamily));
    EXPECT_EQ(style.font.pixelSize(), 10);
    EXPECT_GE(style.unitX, 1.5);
    EXPECT_GE(style.unitY, 1.625);
}

TEST(DialogFontChoice, PlatformFontWithNeitherAndUnitsThatGrowWithIt) {
    TestApplication();
    const QFont platform = PixelFont("DejaVu Sans", 13);
    const DialogStyle style = PickDialogStyle({QStringLiteral("Segoe UI"), QStringLiteral("Tahoma")}, platform);
    EXPECT_EQ(style.font, platform) << "the platform's font as it is, at its user's size";
    EXPECT_GT(style.unitX, 1.5);
    EXPECT_GT(style.unitY, 1.625);
}

TEST(DialogFontChoice, UnitsFollowTheFontsSize) {
    TestApplication();
    SKIP_WITHOUT_TUNED_FONT();
    // Twice the tuned font: twice the units.
    const DialogStyle twice = DialogStyleFor(PixelFont(kTunedFontFamily, 22));
    EXPECT_NEAR(twice.unitX, 3.0, 0.06);
    EXPECT_NEAR(twice.unitY, 3.25, 0.07);
    // A smaller font never shrinks the layout below the tuned grid.
    const DialogStyle smaller = DialogStyleFor(PixelFont(kTunedFontFamily, 8));
    EXPECT_DOUBLE_EQ(smaller.unitX, 1.5);
    EXPECT_DOUBLE_EQ(smaller.unitY, 1.625);
    // A monospaced font is judged by its digits and spaces, which are much
    // wider than the tuned font's (5.14 px on average).
    const QFont mono = PixelFont("DejaVu Sans Mono", 13);
    const DialogStyle monoStyle = DialogStyleFor(mono);
    const QFontMetricsF metrics(mono);
    EXPECT_NEAR(monoStyle.unitX, 1.5 * metrics.horizontalAdvance(QLatin1Char('0')) / 5.1445, 0.02);
}

TEST(DialogFontChoice, ScaledPixelsFollowTheHorizontalUnit) {
    TestApplication();
    SKIP_WITHOUT_TUNED_FONT();
    EXPECT_EQ(ScaledPixels(220), 220) << "the tuned font keeps the pixel widths";
    const ScopedDialogStyle larger(DialogStyleFor(PixelFont(kTunedFontFamily, 22)));
    EXPECT_NEAR(ScaledPixels(220), 440, 9);
    EXPECT_EQ(DluX(100), static_cast<int>(std::lround(100 * CurrentDialogStyle().unitX)));
}

}  // namespace
}  // namespace rkv::test
