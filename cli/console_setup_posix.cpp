// The standard streams elsewhere: UTF-8 bytes pass unchanged already.
#ifndef _WIN32

#include "cli/console_setup.h"

namespace rkv::cli {

ConsoleSetup::ConsoleSetup() = default;
ConsoleSetup::~ConsoleSetup() = default;
bool ConsoleSetup::StreamsAreBinary() { return true; }

}  // namespace rkv::cli

#endif  // _WIN32
