// A UserPrompts that shows nothing: every box is answered OK and every file
// dialog is cancelled. For benchmarks and fuzz targets, where the boxes would
// only be in the way; it counts the boxes it answered.
#pragma once

#include <atomic>
#include <optional>

#include "model/ports.h"

namespace rkv {

class QuietPrompts final : public UserPrompts {
public:
    PromptAnswer message(const QString&, PromptIcon, PromptButtons) override {
        ++shown;
        return PromptAnswer::Ok;
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
    std::atomic<int> shown{0};
};

}  // namespace rkv
