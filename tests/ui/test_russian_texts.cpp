// Qt's own windows speak Russian once the program has set itself up, and the
// numbers the program shows keep their point.
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include "tests/support/locale_guard.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/application_setup.h"
#include "ui/main/russian_texts.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// The program's set-up, once for the whole run, as main() does it.
void RussianApplication() {
    TestApplication();
    static const bool done = [] {
        UseRussianTexts();
        return true;
    }();
    (void)done;
}

// What a file dialog set up by the program lists for `dir`, column by column.
struct ListedFile {
    QString name, size, type, date;
};

std::vector<ListedFile> Listed(QFileDialog& dialog, const QString& dir) {
    auto* files = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (files == nullptr || view == nullptr) return {};
    QEventLoop loop;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
    // A guard only, so that a model that never reports cannot hang the test.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    dialog.setDirectory(dir);
    loop.exec();
    QCoreApplication::processEvents();
    std::vector<ListedFile> listed;
    QAbstractItemModel* shown = view->model();  // what the user sees
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < shown->rowCount(root); ++row) {
        const auto text = [&](int column) { return shown->index(row, column, root).data().toString(); };
        listed.push_back({text(0), text(1), text(2), text(3)});
    }
    std::sort(listed.begin(), listed.end(), [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    return listed;
}

TEST(RussianTextsTest, FileDialogListsTypesSizesAndDatesInRussian) {
    RussianApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const struct {
        const char* name;
        int bytes;
    } files[] = {{"mod.cfg", 528}, {"noext", 0}, {"map.txt", 3000}};
    for (const auto& f : files) {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(f.bytes, 'x'));
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Открыть Файл...");
    request.filters = {{QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}};
    QFileDialog dialog;
    QtPrompts::setUpFileDialog(dialog, request);
    const std::vector<ListedFile> listed = Listed(dialog, dir.path());

    const struct {
        const char* name;
        const char* size;
        const char* type;
    } expected[] = {{"folder", "", "Папка"},
                    {"map.txt", "3 КБ", "Файл \"TXT\""},
                    {"mod.cfg", "1 КБ", "Файл \"CFG\""},
                    {"noext", "0 КБ", "Файл"}};
    ASSERT_EQ(listed.size(), std::size(expected));
    // A short Russian date and time: day, month and year with points, no month names.
    const QRegularExpression russianDate(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4} \\d{1,2}:\\d{2}$"));
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(listed[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(listed[i].size, QString::fromUtf8(expected[i].size));
        EXPECT_EQ(listed[i].type, QString::fromUtf8(expected[i].type));
        EXPECT_TRUE(russianDate.match(listed[i].date).hasMatch()) << listed[i].date.toStdString();
    }

    // Qt's own texts of the dialog come from its Russian translation.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QStringList headers;
    for (int column = 0; column < 4; ++column)
        headers << view->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Имя"), QStringLiteral("Размер"), QStringLiteral("Тип"),
                                    QStringLiteral("Дата изменения")}));
    auto* detailView = dialog.findChild<QAbstractButton*>(QStringLiteral("detailModeButton"));
    ASSERT_NE(detailView, nullptr);
    EXPECT_EQ(detailView->toolTip(), QStringLiteral("Подробный вид"));
}

TEST(RussianTextsTest, StandardButtonsAndCalendarSpeakRussian) {
    RussianApplication();
    QMessageBox box;
    EXPECT_EQ(box.addButton(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(box.addButton(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 3, 1));
    auto* month = calendar.findChild<QAbstractButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("март"));
    QLineEdit edit;
    EXPECT_EQ(edit.locale().language(), QLocale::Russian);
}

class RussianNumbersTest : public DialogFixture {
protected:
    RussianNumbersTest() {
        RussianApplication();
        makeDialog();
    }
};

TEST_F(RussianNumbersTest, ValuesTheWindowShowsKeepThePoint) {
    const float values[] = {12.5f, -0.25f, 1234.75f};
    StatusBlock& status = model.exchange.status;
    for (int n = 0; n < 3; ++n) status.values[n] = values[n];
    status.batteryVolts = 3.1f;
    status.aoVolts[0] = 7.25f;
    dialog->OnUsbNotify(USB_ReadStatus, 1);
    QTableWidget* ain = list(IDC_LIST_AIN);
    EXPECT_EQ(cell(ain, 0, 1), QStringLiteral("12.50"));
    EXPECT_EQ(cell(ain, 1, 1), QStringLiteral("-0.25"));
    EXPECT_EQ(cell(ain, 2, 1), QStringLiteral("1234.75")) << "no group separator either";
    EXPECT_EQ(cell(ain, 10, 1), QStringLiteral("3.10 V"));
    EXPECT_EQ(cell(list(IDC_LIST_AOUT), 0, 1), QStringLiteral("7.25"));
}

// Any control of the window or its pages that formats or reads numbers by
// its locale would write or expect a comma under the Russian default.
TEST_F(RussianNumbersTest, NoControlOfTheWindowFormatsNumbersWithAComma) {
    QStringList offenders;
    for (QDoubleSpinBox* box : dialog->findChildren<QDoubleSpinBox*>())
        if (box->locale().decimalPoint() != QStringLiteral(".")) offenders << box->objectName();
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
        const auto* validator = qobject_cast<const QDoubleValidator*>(edit->validator());
        if (validator && validator->locale().decimalPoint() != QStringLiteral(".")) offenders << edit->objectName();
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QStringLiteral(", ")).toStdString();
    // The sweep sees comma-formatting controls at all.
    QDoubleSpinBox probe(dialog->clientArea());
    EXPECT_EQ(probe.locale().decimalPoint(), QStringLiteral(","));
}

// Every button of the window and its pages is captioned in Russian: a
// caption with letters has Cyrillic ones (no "Browse" among them).
TEST_F(RussianNumbersTest, EveryButtonOfTheWindowAndItsPagesIsCaptionedInRussian) {
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList latinOnly;
    int captions = 0;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) continue;
        const QString text = button->text();
        if (!text.contains(latin) && !text.contains(cyrillic)) continue;  // a picture or a sign
        ++captions;
        if (!text.contains(cyrillic)) latinOnly << text;
    }
    EXPECT_GE(captions, 10) << "the sweep sees the buttons";
    EXPECT_TRUE(latinOnly.isEmpty()) << latinOnly.join(QStringLiteral(", ")).toStdString();
}

// On a Russian desktop the application object leaves the C library writing
// a decimal comma; the program's set-up puts its numeric part back to C.
// Last in this file: the set-up changes the whole run.
TEST(ApplicationSetupTest, PutsTheCLibrarysNumbersBackToTheCLocale) {
    TestApplication();
    RussianLocale russian;  // what QApplication takes from a Russian desktop
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const ApplicationSetup setup;
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), kRussianLocale) << "only the numbers change";
}

}  // namespace
}  // namespace rkv::test
