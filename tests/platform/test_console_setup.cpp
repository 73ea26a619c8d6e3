// The command-line program's standard streams: after the set-up they pass
// bytes unchanged (on Windows they start in text mode, which would add a CR
// before each LF of a configuration file written to standard output).
#include <gtest/gtest.h>

#include "cli/console_setup.h"

namespace rkv::cli {
namespace {

TEST(ConsoleSetup, StandardStreamsPassBytesUnchanged) {
#ifndef _WIN32
    GTEST_SKIP() << "the standard streams carry bytes unchanged here without any set-up";
#else
    // The C library's own default: text mode.
    ASSERT_FALSE(ConsoleSetup::StreamsAreBinary());
    {
        const ConsoleSetup setup;
        EXPECT_TRUE(ConsoleSetup::StreamsAreBinary());
    }
    EXPECT_TRUE(ConsoleSetup::StreamsAreBinary()) << "the mode stays for the rest of the run";
#endif
}

}  // namespace
}  // namespace rkv::cli
