/*
 * Runs a firmware update as a state machine. start() checks the image and the module's firmware
 * version, then either marks records for a fresh read (restore option) or begins erasing.
 * onNotify() then advances one step per worker notification: erase, block writes, finish and, with
 * the restore option, the wait for restart and the write-back. Each step requests one command
 * through model_ and waits for the matching code. A code that arrives in any other state returns
 * false and changes nothing.
 */
#include "ui/service/core/firmware_update.h"

#include <cstring>
#include <mutex>

namespace rkv {

FirmwareUpdate::StartResult FirmwareUpdate::start(const FirmwareImage& image, bool restore) {
    if (!image.loaded()) return StartResult::NoImage;
    if (model_.FirmwareVersion.load() < kFirmwareVersionFloor) return StartResult::OldFirmware;
    // Only the pointer is kept, and every later prepareBlock reads this image, so the image must
    // outlive the update.
    image_ = &image;
    restore_ = restore;
    blocksDone_ = 0;
    blockCount_ = image.blockCount();
    if (restore) {
        // The records the update keeps are read fresh first; 198 follows
        // the complete poll.
        model_.TInsValid = false;
        model_.AInsValid = false;
        model_.EthernetValid = false;
        model_.AvsncValid = false;
        model_.SntpValid = false;
        // With this set, the update waits in SavingConfiguration for USB_PollBeforeUpdate before
        // it saves and erases.
        model_.PollNotifyBeforeUpdate = 1;
        status_ = QString::fromUtf8(kUpdateStatusSaving);
        state_ = State::SavingConfiguration;
        return StartResult::Started;
    }
    beginErasing();
    return StartResult::Started;
}

void FirmwareUpdate::beginErasing() {
    blocksDone_ = 0;
    status_ = QString::fromUtf8(kUpdateStatusErasing);
    state_ = State::Erasing;
    // The state is set before the request so that the USB_EraseFlash notification finds Erasing.
    model_.requestCommand(USB_EraseFlash);
}

void FirmwareUpdate::fail() {
    status_.clear();
    blocksDone_ = 0;
    state_ = State::Failed;
}

void FirmwareUpdate::saveConfiguration() {
    // The current records are the user-interface thread's; the worker
    // copies them only under the lock.
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    save_.configEthernet = model_.ConfigEthernet;
    save_.sntp = model_.sntp;
    save_.wdr = model_.wdr;
    save_.calibrate = model_.calibrate;
    std::memcpy(save_.comment, model_.avsnc.comment, sizeof save_.comment);
}

void FirmwareUpdate::restoreConfiguration() {
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    model_.ConfigEthernet = save_.configEthernet;
    model_.sntp = save_.sntp;
    model_.wdr = save_.wdr;
    model_.calibrate = save_.calibrate;
    std::memcpy(model_.avsnc.comment, save_.comment, sizeof save_.comment);
}

bool FirmwareUpdate::onNotify(int code, int lParam) {
    switch (code) {
        case USB_PollBeforeUpdate:
            if (state_ != State::SavingConfiguration) return false;
            saveConfiguration();
            beginErasing();
            return true;
        case USB_EraseFlash:
            if (state_ != State::Erasing) return false;
            // An lParam of 0 reports that the step failed, and the update stops in Failed.
            if (lParam == 0) {
                fail();
                return true;
            }
            blocksDone_ = 0;
            // Block 0 is placed in model_.FirmwareBlock before USB_WriteBlock is requested.
            if (!image_->prepareBlock(model_.FirmwareBlock, 0, model_.SoftwareCode.load())) {
                fail();
                return true;
            }
            state_ = State::Writing;
            model_.requestCommand(USB_WriteBlock);
            return true;
        case USB_WriteBlock: {
            if (state_ != State::Writing) return false;
            if (lParam == 0) {
                fail();
                return true;
            }
            if (blocksDone_ == 0) status_ = QString::fromUtf8(kUpdateStatusWriting);
            // blocksDone_ counts acknowledged blocks and is also the number of the next block.
            // With 3 blocks, the first two acks bring it to 1 and 2, and blocks 1 and 2 are
            // prepared and written. The third ack brings it to 3, prepareBlock refuses block 3, 3
            // equals blockCount_, and the update finishes. A refusal before that count fails the
            // update.
            ++blocksDone_;
            if (image_->prepareBlock(model_.FirmwareBlock, static_cast<uint32_t>(blocksDone_),
                                     model_.SoftwareCode.load())) {
                model_.requestCommand(USB_WriteBlock);
            } else if (blocksDone_ == blockCount_) {
                state_ = State::Finishing;
                model_.requestCommand(USB_FinishUpdate);
            } else {
                fail();
            }
            return true;
        }
        case USB_FinishUpdate:
            if (state_ != State::Finishing) return false;
            if (restore_) {
                model_.PollNotifyAfterRestart = 1;
                status_ = QString::fromUtf8(kUpdateStatusWaitingRestart);
                state_ = State::WaitingForRestart;
            } else {
                status_ = QString::fromUtf8(kUpdateStatusDone);
                state_ = State::Done;
            }
            return true;
        case USB_PollAfterRestart:
            if (state_ != State::WaitingForRestart) return false;
            // The saved records are put back into model_ before USB_WriteAll is requested.
            restoreConfiguration();
            model_.PollNotifyAfterRestore = 1;
            status_ = QString::fromUtf8(kUpdateStatusRestoring);
            state_ = State::Restoring;
            model_.requestCommand(USB_WriteAll);
            return true;
        case USB_PollAfterRestore:
            if (state_ != State::Restoring) return false;
            status_ = QString::fromUtf8(kUpdateStatusDone);
            state_ = State::Done;
            return true;
        default:
            return false;
    }
}

QString FirmwareUpdate::percentText() const {
    // Integer division truncates: 37 of 256 blocks gives 3700 / 256 = 14, shown as "14 %". A zero
    // block count gives 0 instead of dividing by zero.
    const int percent = blockCount_ > 0 ? blocksDone_ * 100 / blockCount_ : 0;
    return QString::asprintf("%d %c", percent, '%');
}

}  // namespace rkv
