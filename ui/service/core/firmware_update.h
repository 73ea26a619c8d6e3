// The firmware update as the firmware page drives it, without widgets: the
// optional save of the configuration, erase, every block, finish, and after
// the restart the optional write-back of the saved configuration. It stores
// one request at a time and advances on the worker's notifications; whoever
// owns it (a page, the command-line tool) shows its status and progress.
#pragma once

#include <QString>
#include <cstdint>

#include "model/device_model.h"
#include "ui/service/core/firmware_image.h"

namespace rkv {

inline constexpr const char* kUpdateNoFileMessage = "Неободимо выбрать файл для загрузки!";
inline constexpr const char* kUpdateOldFirmwareMessage =
    "Загрузка обновления через USB возможна только\n для версии ПО контроллера 1.0 и выше!";
inline constexpr const char* kUpdateFailedMessage = "Ошибка при загрузке файла!";
inline constexpr const char* kUpdateStatusSaving = "Сохранение текущей конфигурации...";
inline constexpr const char* kUpdateStatusErasing = "Очистка памяти...";
inline constexpr const char* kUpdateStatusWriting = "Обновление кода";
inline constexpr const char* kUpdateStatusWaitingRestart = "Ожидание перезагрузки контроллера...";
inline constexpr const char* kUpdateStatusRestoring = "Восстановление конфигурации...";
inline constexpr const char* kUpdateStatusDone = "Обновление завершено";

// The configuration kept across an update: the three sections of a
// configuration file in their order and layout (116 + 356 + 48 bytes).
#pragma pack(push, 1)
struct UpdateSaveArea {
    EthernetBlock configEthernet;
    SntpBlock sntp;
    WdrBlock wdr;
    CalibrateBlock calibrate;
    char comment[sizeof(AvsncBlock::comment)];
};
#pragma pack(pop)
static_assert(sizeof(UpdateSaveArea) == 520);

class FirmwareUpdate {
public:
    enum class State {
        Idle,               // nothing started, or an update has ended
        SavingConfiguration,  // fresh read before the update (restore option)
        Erasing,
        Writing,
        Finishing,          // USB_FinishUpdate requested
        WaitingForRestart,  // restore option: until the first complete poll after the restart
        Restoring,          // USB_WriteAll of the saved configuration requested
        Done,
        Failed,
    };
    enum class StartResult { Started, NoImage, OldFirmware };

    explicit FirmwareUpdate(DeviceModel& model) : model_(model) {}

    // Starts an update from `image` (which must stay unchanged until the
    // update has ended). Refused without an accepted image or when the
    // module's firmware is older than 1.0; the caller shows the message.
    StartResult start(const FirmwareImage& image, bool restore);
    // A notification for the firmware page (code, lParam). Returns whether
    // it changed the state or the progress. Codes the update does not wait
    // for are ignored.
    bool onNotify(int code, int lParam);

    State state() const { return state_; }
    bool running() const { return state_ != State::Idle && state_ != State::Done && state_ != State::Failed; }
    bool restoreOption() const { return restore_; }
    // The status line ("" at first and after a failure).
    const QString& statusText() const { return status_; }
    // Blocks acknowledged and the image's block count.
    int blocksDone() const { return blocksDone_; }
    int blockCount() const { return blockCount_; }
    // The percentage text: blocks done x 100 / block count, "%d %c".
    QString percentText() const;
    const UpdateSaveArea& saveArea() const { return save_; }

private:
    void beginErasing();
    void fail();
    void saveConfiguration();
    void restoreConfiguration();

    DeviceModel& model_;
    const FirmwareImage* image_ = nullptr;
    State state_ = State::Idle;
    bool restore_ = false;
    int blocksDone_ = 0;
    int blockCount_ = kDefaultBlockCount;
    QString status_;
    UpdateSaveArea save_{};
};

}  // namespace rkv
