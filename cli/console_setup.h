// How the command-line program's standard streams are set up before the
// first byte goes through them. Windows: the console shows UTF-8 (the
// previous code pages come back when the object ends), and standard input and
// output carry bytes unchanged (no CR added before LF, no end at a 0x1A byte),
// as `backup -` and `restore -` need. Elsewhere the streams are that already.
#pragma once

namespace rkv::cli {

class ConsoleSetup {
public:
    ConsoleSetup();
    ~ConsoleSetup();
    ConsoleSetup(const ConsoleSetup&) = delete;
    ConsoleSetup& operator=(const ConsoleSetup&) = delete;

    // Whether standard input, output and error pass bytes unchanged.
    static bool StreamsAreBinary();

private:
    unsigned inputCodePage_ = 0;
    unsigned outputCodePage_ = 0;
};

}  // namespace rkv::cli
