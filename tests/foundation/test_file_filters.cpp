// The entries a file dialog is given and the entry it reports as chosen, in
// each form a dialog may report it.
#include <gtest/gtest.h>

#include "model/file_filters.h"

namespace rkv::test {
namespace {

const QList<FileFilter> kRecordingFilters = {{QStringLiteral("CSV для Excel (;)"), QStringLiteral("*.csv")},
                                             {QStringLiteral("CSV (,)"), QStringLiteral("*.csv")},
                                             {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}};

TEST(FileFilters, EntriesCarryTheirPatternsAndEveryFileIsAStar) {
    EXPECT_EQ(DialogNameFilters(kRecordingFilters),
              (QStringList{QStringLiteral("CSV для Excel (;) (*.csv)"), QStringLiteral("CSV (,) (*.csv)"),
                           QStringLiteral("Все файлы (*.*) (*)")}));
    EXPECT_TRUE(DialogNameFilters({}).isEmpty());
}

// What a dialog reports: the entry as given (Qt with the patterns shown, a
// native dialog), the entry as shown with its patterns hidden (Qt 6.4), with
// stray spaces; nothing or a text of no entry finds none.
TEST(FileFilters, TheChosenEntryIsFoundInEachFormADialogReportsIt) {
    const QStringList entries = DialogNameFilters(kRecordingFilters);
    const QStringList configuration = DialogNameFilters({{QStringLiteral("RKV save (*.cfg)"), QStringLiteral("*.cfg")},
                                                         {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}});
    const struct {
        const QStringList* entries;
        const char* reported;
        int index;
    } cases[] = {
        {&entries, "CSV для Excel (;) (*.csv)", 0},
        {&entries, "CSV (,) (*.csv)", 1},
        {&entries, "Все файлы (*.*) (*)", 2},
        {&entries, "CSV для Excel (;)", 0},
        {&entries, "CSV (,)", 1},
        {&entries, "Все файлы (*.*)", 2},
        {&entries, " CSV  (,) ", 1},
        {&entries, "CSV", -1},
        {&entries, "CSV (;)", -1},
        {&entries, "", -1},
        {&configuration, "RKV save (*.cfg) (*.cfg)", 0},
        {&configuration, "RKV save (*.cfg)", 0},
        {&configuration, "Все файлы (*.*)", 1},
        {&configuration, "RKV save", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChosenFilterIndex(*c.entries, QString::fromUtf8(c.reported)), c.index) << c.reported;
}

}  // namespace
}  // namespace rkv::test
