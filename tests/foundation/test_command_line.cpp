/*
 * Checks how the service switch is found in the program's arguments. ArgumentsText joins argv
 * after the program name with single spaces. StendModeFromArguments gives 1 only when the first
 * slash in that text is followed directly by a Latin C of either case, and 0 otherwise.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace rkv {
namespace {

struct SwitchCase {
    const char* arguments;
    int expected;
};

class ServiceSwitch : public ::testing::TestWithParam<SwitchCase> {};

// "/x /C" gives 0 because the first slash is followed by x, so the later /C never counts;
// "file.cfg /c more" gives 1.
TEST_P(ServiceSwitch, FirstSlashDecides) {
    EXPECT_EQ(StendModeFromArguments(QString::fromUtf8(GetParam().arguments)), GetParam().expected)
        << "arguments: \"" << GetParam().arguments << "\"";
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceSwitch,
                         ::testing::Values(SwitchCase{"/C", 1}, SwitchCase{"/c", 1}, SwitchCase{"/Cal", 1},
                                           SwitchCase{"x/c", 1}, SwitchCase{"file.cfg /c more", 1},
                                           SwitchCase{"-C", 0}, SwitchCase{"/ C", 0}, SwitchCase{"/x /C", 0},
                                           SwitchCase{"", 0}, SwitchCase{"/", 0}, SwitchCase{"C", 0},
                                           SwitchCase{"/С", 0}));  // Cyrillic Es is not the letter C

TEST(ArgumentsText, JoinsArgumentsWithoutProgramName) {
    // Writable char arrays because argv is char*[]; argc 1 means the program name alone and gives
    // an empty text.
    char prog[] = "rkv210", a[] = "/x", b[] = "/C";
    char* argv[] = {prog, a, b};
    EXPECT_EQ(ArgumentsText(3, argv), QStringLiteral("/x /C"));
    EXPECT_EQ(StendModeFromArguments(ArgumentsText(3, argv)), 0);
    EXPECT_EQ(ArgumentsText(1, argv), QString());
}

// The switch is read from the command line as given, Qt's own options and
// their values included: "-qwindowtitle /Cal x" is a slash followed by C.
TEST(ArgumentsText, QtOptionsAndTheirValuesCount) {
    char prog[] = "rkv210", title[] = "-qwindowtitle", cal[] = "/Cal", x[] = "x", platform[] = "-platform",
         offscreen[] = "offscreen", other[] = "/x";
    char* withTitle[] = {prog, title, cal, x};
    EXPECT_EQ(ArgumentsText(4, withTitle), QStringLiteral("-qwindowtitle /Cal x"));
    EXPECT_EQ(StendModeFromArguments(ArgumentsText(4, withTitle)), 1);
    // Here the first slash is in /x, so the later /Cal does not switch the mode.
    char* withPlatform[] = {prog, platform, offscreen, other, cal};
    EXPECT_EQ(StendModeFromArguments(ArgumentsText(5, withPlatform)), 0);
}

}  // namespace
}  // namespace rkv
