// A UserPrompts for tests: records every prompt, answers from a script, and
// fails the running test when a prompt comes that the script did not expect.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "model/ports.h"

namespace rkv::test {

struct RecordedPrompt {
    enum class Kind { Message, ChooseFile };
    Kind kind = Kind::Message;
    QString text;  // the message text, or the dialog title
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    FileDialogRequest request;  // for ChooseFile
    int offeredFilter = -1;     // for ChooseFile: the filter offered first, when asked
};

class FakePrompts : public UserPrompts {
public:
    // Scripts the next message(): it must show `text` (empty: any text) and
    // gets `answer`.
    FakePrompts& expectMessage(const QString& text, PromptAnswer answer = PromptAnswer::Ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({text, answer});
        return *this;
    }
    // Scripts the next chooseFile(): it gets `path` (nothing: cancelled).
    // With `filter`: the user also picked that entry of the dialog's filters.
    FakePrompts& expectChooseFile(std::optional<QString> path, int filter = -1) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.push_back({path.has_value(), path.value_or(QString()), filter});
        return *this;
    }
    // Every message is answered with `answer`, none is a failure. For code
    // that must simply run (fuzzing, benchmarks).
    FakePrompts& allowAnyMessage(PromptAnswer answer = PromptAnswer::Ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        anyMessage_ = answer;
        return *this;
    }

    PromptAnswer message(const QString& text, PromptIcon icon, PromptButtons buttons) override {
        std::lock_guard<std::mutex> lock(mutex_);
        RecordedPrompt prompt;
        prompt.kind = RecordedPrompt::Kind::Message;
        prompt.text = text;
        prompt.icon = icon;
        prompt.buttons = buttons;
        recorded_.push_back(prompt);
        if (!messages_.empty()) {
            const ScriptedMessage next = messages_.front();
            messages_.pop_front();
            EXPECT_TRUE(next.text.isEmpty() || next.text == text)
                << "expected message \"" << next.text.toStdString() << "\", got \"" << text.toStdString() << "\"";
            return next.answer;
        }
        if (anyMessage_)
            return *anyMessage_;
        ADD_FAILURE() << "unexpected message: \"" << text.toStdString() << "\"";
        return PromptAnswer::Cancel;
    }

    std::optional<QString> chooseFile(const FileDialogRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        RecordedPrompt prompt;
        prompt.kind = RecordedPrompt::Kind::ChooseFile;
        prompt.text = request.title;
        prompt.request = request;
        prompt.request.filterIndex = nullptr;  // the caller's, gone after the call
        if (request.filterIndex != nullptr) prompt.offeredFilter = *request.filterIndex;
        recorded_.push_back(prompt);
        if (files_.empty()) {
            ADD_FAILURE() << "unexpected file dialog: \"" << request.title.toStdString() << "\"";
            return std::nullopt;
        }
        const ScriptedFile next = files_.front();
        files_.pop_front();
        if (!next.chosen)
            return std::nullopt;
        if (next.filter >= 0 && request.filterIndex != nullptr) *request.filterIndex = next.filter;
        return next.path;
    }

    // Everything shown so far, in order.
    std::vector<RecordedPrompt> recorded() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return recorded_;
    }
    // The texts of the messages shown so far, in order.
    std::vector<QString> messageTexts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<QString> texts;
        for (const RecordedPrompt& prompt : recorded_) {
            if (prompt.kind == RecordedPrompt::Kind::Message)
                texts.push_back(prompt.text);
        }
        return texts;
    }
    // Scripted messages not yet shown.
    size_t pendingMessages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_.size();
    }
    // True when every scripted answer has been used.
    bool scriptDone() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_.empty() && files_.empty();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        recorded_.clear();
        messages_.clear();
        files_.clear();
        anyMessage_.reset();
    }

private:
    struct ScriptedMessage {
        QString text;
        PromptAnswer answer;
    };
    mutable std::mutex mutex_;
    std::deque<ScriptedMessage> messages_;
    struct ScriptedFile {
        bool chosen;
        QString path;
        int filter = -1;
    };
    std::deque<ScriptedFile> files_;
    std::optional<PromptAnswer> anyMessage_;
    std::vector<RecordedPrompt> recorded_;
};

}  // namespace rkv::test
