// The firmware update: the checks before it starts, the saved configuration,
// one request per notification, the texts and progress shown, and what ends
// it. No widgets: the firmware page (and the command-line tool) pass the
// user's start and the worker's notifications in and show display().
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/device_model.h"
#include "model/ports.h"
#include "model/records.h"
#include "operations/firmware_image.h"

namespace rkv {

inline constexpr const char* kMsgChooseImageFile = "Неободимо выбрать файл для загрузки!";
inline constexpr const char* kMsgModuleFirmwareTooOld =
    "Загрузка обновления через USB возможна только\n для версии ПО контроллера 1.0 и выше!";
inline constexpr const char* kMsgUpdateFailed = "Ошибка при загрузке файла!";
inline constexpr const char* kMsgImageInUse =
    "Идёт обновление ПО контроллера.\nДругой файл можно выбрать после окончания обновления.";
inline constexpr const char* kQuestionCloseWhileWriting =
    "Идёт обновление ПО контроллера.\n"
    "Если закрыть программу сейчас, запись прервётся и в контроллере останется неполная программа.\n"
    "Закрыть программу?";
inline constexpr const char* kQuestionCloseWhileRestoring =
    "Идёт восстановление конфигурации контроллера после обновления ПО.\n"
    "Если закрыть программу сейчас, конфигурация не будет записана в контроллер.\n"
    "Закрыть программу?";

inline constexpr const char* kStatusSaving = "Сохранение текущей конфигурации...";
inline constexpr const char* kStatusErasing = "Очистка памяти...";
inline constexpr const char* kStatusWriting = "Обновление кода";
inline constexpr const char* kStatusWaitingForRestart = "Ожидание перезагрузки контроллера...";
inline constexpr const char* kStatusRestoring = "Восстановление конфигурации...";
inline constexpr const char* kStatusDone = "Обновление завершено";

enum class UpdateStage {
    Idle,                 // no update, or the last one finished or failed
    SavingConfiguration,  // waiting for the fresh read (USB_PollBeforeUpdate)
    Erasing,              // USB_EraseFlash requested
    Writing,              // blocks being written
    Finishing,            // USB_FinishUpdate requested
    WaitingForRestart,    // restore option: waiting for USB_PollAfterRestart
    Restoring,            // restore option: USB_WriteAll requested, waiting for USB_PollAfterRestore
};

// The configuration kept across an update: the three sections of a
// configuration file image in their order and layout, and the module's own
// Ethernet record as read just before the update.
#pragma pack(push, 1)
struct KeptConfiguration {
    EthernetBlock configEthernet;
    SntpBlock sntp;
    WdrBlock wdr;
    CalibrateBlock calibrate;
    char comment[sizeof(AvsncBlock::comment)];
};
#pragma pack(pop)
static_assert(sizeof(KeptConfiguration) == 520);
static_assert(offsetof(KeptConfiguration, calibrate) == 116);
static_assert(offsetof(KeptConfiguration, comment) == 472);

// What the page shows of an update.
struct UpdateDisplay {
    QString status;                  // control 1093
    int progressMax = kDefaultBlockCount;  // progress bar 1005 counts blocks
    int progress = 0;
    QString percent = QStringLiteral("0 %");  // control 1094
    bool controlsEnabled = true;     // "Обновить" and the restore check box
};

// "%d %c": blocks written as a whole percentage of the block count.
QString ProgressPercentText(int blocks, int blockCount);

// What "Обновить" did: an update started, or the message it showed instead.
enum class UpdateStart { Started, NoImage, OldFirmware };
// How the last update ended.
enum class UpdateOutcome { None, Done, Failed };

class UpdateFlow {
public:
    UpdateFlow(DeviceModel& model, UserPrompts& prompts, const FirmwareImage& image);

    // "Обновить", with the restore option as its check box shows it. A
    // refusal shows its message.
    UpdateStart start(bool restore);
    // A notification the worker sent to the firmware page.
    void onPageNotify(int code, int lParam);
    // A notification the worker sent to the main window: a link error ends
    // an update whose erase, blocks or finish are under way; the end of the
    // write-all tells that the saved configuration went out.
    void onMainNotify(int code, int lParam);

    UpdateStage stage() const { return stage_; }
    bool running() const { return stage_ != UpdateStage::Idle; }
    // Since the last start: None while it runs.
    UpdateOutcome outcome() const { return outcome_; }
    // The image is being written from: no other file may replace it.
    bool imageInUse() const;
    // The question to ask before the program closes, or nothing when
    // closing cannot harm the module.
    std::optional<QString> closeQuestion() const;
    const UpdateDisplay& display() const { return display_; }
    // The page window exists: the progress range follows the image.
    void setProgressMax(int blocks) { display_.progressMax = blocks; }
    // Called when the display has changed just before a message is shown.
    void setDisplayChanged(std::function<void()> changed) { displayChanged_ = std::move(changed); }
    // Called with the display as it stands just before a request goes to the
    // worker, so that whatever the module then says follows the status it
    // belongs to (the write-all's message follows "Восстановление
    // конфигурации..."). Empty: nothing is called.
    void setBeforeRequest(std::function<void()> hook) { beforeRequest_ = std::move(hook); }
    uint32_t blockIndex() const { return blockIndex_; }
    bool restoreOption() const { return restore_; }
    const KeptConfiguration& saveArea() const { return saved_; }
    const EthernetBlock& savedModuleEthernet() const { return moduleEthernet_; }

private:
    void beginErasing();
    bool prepareBlock(uint32_t n);
    void request(int32_t code);
    void saveConfiguration();
    void restoreConfiguration();
    void finishWriting();
    void fail();
    void blockWritten();

    DeviceModel& model_;
    UserPrompts& prompts_;
    const FirmwareImage& image_;
    UpdateStage stage_ = UpdateStage::Idle;
    UpdateOutcome outcome_ = UpdateOutcome::None;
    UpdateDisplay display_;
    uint32_t blockIndex_ = 0;
    bool restore_ = false;
    int32_t lastRequest_ = 0;
    bool writeAllDone_ = false;
    KeptConfiguration saved_{};
    EthernetBlock moduleEthernet_{};
    std::function<void()> displayChanged_;
    std::function<void()> beforeRequest_;
};

}  // namespace rkv
