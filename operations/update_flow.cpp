#include "operations/update_flow.h"

#include <cstring>
#include <mutex>

namespace rkv {

QString ProgressPercentText(int blocks, int blockCount) {
    const int percent = blockCount > 0 ? blocks * 100 / blockCount : 0;
    return QString::asprintf("%d %c", percent, '%');
}

UpdateFlow::UpdateFlow(DeviceModel& model, UserPrompts& prompts, const FirmwareImage& image)
    : model_(model), prompts_(prompts), image_(image) {
    display_.progressMax = image.blockCount();
}

bool UpdateFlow::imageInUse() const {
    switch (stage_) {
        case UpdateStage::SavingConfiguration:
        case UpdateStage::Erasing:
        case UpdateStage::Writing:
        case UpdateStage::Finishing:
            return true;
        default:
            return false;
    }
}

std::optional<QString> UpdateFlow::closeQuestion() const {
    switch (stage_) {
        case UpdateStage::Erasing:
        case UpdateStage::Writing:
        case UpdateStage::Finishing:
            return QString::fromUtf8(kQuestionCloseWhileWriting);
        case UpdateStage::WaitingForRestart:
        case UpdateStage::Restoring:
            return QString::fromUtf8(kQuestionCloseWhileRestoring);
        default:
            // Before the erase the module is untouched.
            return std::nullopt;
    }
}

void UpdateFlow::request(int32_t code) {
    if (beforeRequest_) beforeRequest_();
    lastRequest_ = code;
    model_.requestCommand(code);
}

UpdateStart UpdateFlow::start(bool restore) {
    restore_ = restore;
    if (!image_.loaded()) {
        prompts_.message(QString::fromUtf8(kMsgChooseImageFile), PromptIcon::Warning, PromptButtons::Ok);
        return UpdateStart::NoImage;
    }
    if (model_.FirmwareVersion.load() < kFirmwareVersionFloor) {
        prompts_.message(QString::fromUtf8(kMsgModuleFirmwareTooOld), PromptIcon::Warning, PromptButtons::Ok);
        return UpdateStart::OldFirmware;
    }
    outcome_ = UpdateOutcome::None;
    // Notifications of an earlier update's restore are not this update's.
    model_.PollNotifyAfterRestart.store(0);
    model_.PollNotifyAfterRestore.store(0);
    if (!restore) {
        beginErasing();
        return UpdateStart::Started;
    }
    // A fresh read of the records the update keeps; it goes on at USB_PollBeforeUpdate.
    model_.TInsValid.store(false);
    model_.AInsValid.store(false);
    model_.EthernetValid.store(false);
    model_.AvsncValid.store(false);
    model_.SntpValid.store(false);
    model_.PollNotifyBeforeUpdate.store(1);
    stage_ = UpdateStage::SavingConfiguration;
    display_.status = QString::fromUtf8(kStatusSaving);
    return UpdateStart::Started;
}

void UpdateFlow::beginErasing() {
    stage_ = UpdateStage::Erasing;
    blockIndex_ = 0;
    writeAllDone_ = false;
    display_.status = QString::fromUtf8(kStatusErasing);
    display_.progressMax = image_.blockCount();
    display_.progress = 0;
    display_.percent = ProgressPercentText(0, image_.blockCount());
    display_.controlsEnabled = false;
    request(USB_EraseFlash);
}

bool UpdateFlow::prepareBlock(uint32_t n) {
    return image_.prepareBlock(model_.FirmwareBlock, n, model_.SoftwareCode.load());
}

void UpdateFlow::saveConfiguration() {
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    saved_.configEthernet = model_.ConfigEthernet;
    saved_.sntp = model_.sntp;
    saved_.wdr = model_.wdr;
    saved_.calibrate = model_.calibrate;
    std::memcpy(saved_.comment, model_.avsnc.comment, sizeof saved_.comment);
    // The module's own network settings, just read again: the new firmware
    // may reset them, and the write-all after the restart sends this record.
    moduleEthernet_ = model_.ethernet;
}

void UpdateFlow::restoreConfiguration() {
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    model_.ConfigEthernet = saved_.configEthernet;
    model_.sntp = saved_.sntp;
    model_.wdr = saved_.wdr;
    model_.calibrate = saved_.calibrate;
    std::memcpy(model_.avsnc.comment, saved_.comment, sizeof saved_.comment);
    model_.ethernet = moduleEthernet_;
}

void UpdateFlow::fail() {
    // The state changes before the message: the box runs an event loop in
    // which further notifications of the failed update arrive.
    stage_ = UpdateStage::Idle;
    outcome_ = UpdateOutcome::Failed;
    // A request of this update not yet taken by the worker is withdrawn, so
    // nothing reaches a module that has dropped off and come back.
    int32_t pending = lastRequest_;
    if (pending != 0) model_.UsbRequestedCommand.compare_exchange_strong(pending, 0);
    lastRequest_ = 0;
    display_.status.clear();
    display_.progress = 0;
    display_.percent = QStringLiteral("0 %");
    display_.controlsEnabled = true;
    if (displayChanged_) displayChanged_();
    prompts_.message(QString::fromUtf8(kMsgUpdateFailed), PromptIcon::Warning, PromptButtons::Ok);
}

void UpdateFlow::blockWritten() {
    if (blockIndex_ == 0) display_.status = QString::fromUtf8(kStatusWriting);
    ++blockIndex_;
    const int blockCount = image_.blockCount();
    if (prepareBlock(blockIndex_)) {
        display_.progress = static_cast<int>(blockIndex_);
        display_.percent = ProgressPercentText(static_cast<int>(blockIndex_), blockCount);
        request(USB_WriteBlock);
    } else if (blockIndex_ == static_cast<uint32_t>(blockCount)) {
        display_.progress = blockCount;
        display_.percent = QStringLiteral("100 %");
        stage_ = UpdateStage::Finishing;
        request(USB_FinishUpdate);
    } else {
        fail();
    }
}

void UpdateFlow::finishWriting() {
    lastRequest_ = 0;
    if (restore_) {
        model_.PollNotifyAfterRestart.store(1);
        stage_ = UpdateStage::WaitingForRestart;
        display_.status = QString::fromUtf8(kStatusWaitingForRestart);
    } else {
        stage_ = UpdateStage::Idle;
        outcome_ = UpdateOutcome::Done;
        display_.status = QString::fromUtf8(kStatusDone);
    }
    display_.controlsEnabled = true;
}

void UpdateFlow::onPageNotify(int code, int lParam) {
    // Each notification belongs to one step; one that comes at another
    // moment (a step of an update that has failed) starts nothing.
    switch (code) {
        case USB_PollBeforeUpdate:
            if (stage_ != UpdateStage::SavingConfiguration) return;
            saveConfiguration();
            beginErasing();
            return;
        case USB_EraseFlash:
            if (stage_ != UpdateStage::Erasing) return;
            if (lParam == 0) {
                fail();
                return;
            }
            stage_ = UpdateStage::Writing;
            display_.status = QString::fromUtf8(kStatusErasing);
            blockIndex_ = 0;
            if (!prepareBlock(0)) {
                fail();
                return;
            }
            request(USB_WriteBlock);
            return;
        case USB_WriteBlock:
            if (stage_ != UpdateStage::Writing) return;
            if (lParam == 0) {
                fail();
                return;
            }
            blockWritten();
            return;
        case USB_FinishUpdate:
            if (stage_ != UpdateStage::Finishing) return;
            finishWriting();
            return;
        case USB_PollAfterRestart:
            if (stage_ != UpdateStage::WaitingForRestart) return;
            restoreConfiguration();
            model_.PollNotifyAfterRestore.store(1);
            stage_ = UpdateStage::Restoring;
            writeAllDone_ = false;
            display_.status = QString::fromUtf8(kStatusRestoring);
            request(USB_WriteAll);
            return;
        case USB_PollAfterRestore:
            if (stage_ != UpdateStage::Restoring) return;
            stage_ = UpdateStage::Idle;
            outcome_ = UpdateOutcome::Done;
            lastRequest_ = 0;
            display_.status = QString::fromUtf8(kStatusDone);
            return;
        default:
            return;
    }
}

void UpdateFlow::onMainNotify(int code, int lParam) {
    if (code == USB_WriteAll && lParam != 0 && stage_ == UpdateStage::Restoring) {
        writeAllDone_ = true;
        return;
    }
    if (code != USB_Error) return;
    switch (stage_) {
        case UpdateStage::Erasing:
        case UpdateStage::Writing:
        case UpdateStage::Finishing:
            // The module dropped off between or during the steps (or the
            // finish could not be handed over): whatever comes back may have
            // restarted and has not been told to start the new program; the
            // update is over.
            fail();
            return;
        case UpdateStage::Restoring:
            // The write-all broke off: the records read after the
            // reconnection replace the restored ones, so the restore starts
            // again from the next complete poll.
            if (lParam == USB_WriteAll && !writeAllDone_) {
                model_.PollNotifyAfterRestore.store(0);
                model_.PollNotifyAfterRestart.store(1);
                stage_ = UpdateStage::WaitingForRestart;
                lastRequest_ = 0;
                display_.status = QString::fromUtf8(kStatusWaitingForRestart);
            }
            return;
        default:
            return;
    }
}

}  // namespace rkv
