/*
 * Shows the firmware update on tab 2. OnBrowse loads an image into image_, OnUpdate starts update_
 * with the restore option from the check box, and each notification is passed to update_. Its
 * display is then copied onto the status label, progress bar, percentage and enabled controls.
 * Worker notifications reach the page as UsbNotifyEvent through sink_. The sink is registered in
 * model_.FirmwarePageWindow only once the controls exist and is unregistered on destruction.
 */
#include "ui/service/loadpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"

namespace rkv::ui {

namespace {

using K = ControlKind;

// Template 106, "Обновление ПО", 583 x 287.
const ControlSpec kLoadPageTemplate[] = {
    {K::Group, -1, "Выбрать файл", 7, 13, 449, 105},
    {K::Label, 1095, "Файл (*.rkv)", 21, 30, 138, 12},
    {K::Edit, IDC_IMAGE_PATH, nullptr, 21, 51, 353, 16},
    {K::Button, IDC_BROWSE, "Обзор...", 385, 51, 53, 16},
    {K::Label, IDC_IMAGE_MODEL, nullptr, 21, 79, 175, 12},
    {K::Label, IDC_IMAGE_VERSION, nullptr, 21, 95, 175, 12},
    {K::Group, -1, "Обновление ПО:", 7, 139, 449, 93},
    {K::Label, IDC_UPDATE_STATUS, nullptr, 21, 156, 353, 12},
    {K::Progress, IDC_UPDATE_PROGRESS, nullptr, 21, 174, 353, 16},
    {K::Label, IDC_UPDATE_PERCENT, "0 %", 399, 174, 25, 16, Flag::AlignRight},
    {K::CheckBox, IDC_RESTORE_CONFIG, " Восстановить текущую конфигурацию после обновления", 21, 201, 301, 12},
    {K::Button, IDC_UPDATE, "Обновить", 385, 202, 53, 16},
};

}  // namespace

// update_ is given image_, which is declared before it in the class and so is constructed first.
CLoadPage::CLoadPage(DeviceModel& model, UserPrompts& prompts)
    : CPropertyPage(106, QStringLiteral("Обновление ПО"), 583, 287),
      model_(model),
      prompts_(prompts),
      update_(model, prompts, image_),
      sink_(this) {
    // A failure shows its cleared status and enabled button behind its message.
    update_.setDisplayChanged([this] { showUpdate(); });
    // Without its buffer the page is built anyway and refuses every file.
    if (!image_.bufferAllocated())
        prompts_.message(QString::fromUtf8(kImageNoMemoryMessage), PromptIcon::Warning, PromptButtons::Ok);
}

CLoadPage::~CLoadPage() {
    // The compare-exchange clears the registration only if it still names this page's sink,
    // leaving any other registration in place.
    NotificationSink* self = &sink_;
    model_.FirmwarePageWindow.compare_exchange_strong(self, nullptr);
}

void CLoadPage::OnInitDialog() {
    BuildTemplate(this, kLoadPageTemplate);
    // The bar's maximum comes from the image's block count before the first showUpdate.
    update_.setProgressMax(image_.blockCount());
    ControlById<QLabel>(this, IDC_IMAGE_MODEL)->setText(image_.modelText());
    ControlById<QLabel>(this, IDC_IMAGE_VERSION)->setText(image_.versionText());
    connect(ControlById<QPushButton>(this, IDC_BROWSE), &QPushButton::clicked, this, &CLoadPage::OnBrowse);
    connect(ControlById<QPushButton>(this, IDC_UPDATE), &QPushButton::clicked, this, &CLoadPage::OnUpdate);
    showUpdate();
    showValues();
    // Registered last, after every control it updates exists.
    model_.FirmwarePageWindow.store(&sink_);
}

bool CLoadPage::event(QEvent* e) {
    // UsbNotifyEvent is consumed here, and any other event goes to the base page.
    if (e->type() == UsbNotifyEvent::kType) {
        const auto* notify = static_cast<UsbNotifyEvent*>(e);
        OnUsbNotify(notify->code(), notify->lParam());
        return true;
    }
    return CPropertyPage::event(e);
}

// readControls and showValues copy between members_ and the controls in opposite directions.
void CLoadPage::readControls() {
    members_.path = ControlById<QLineEdit>(this, IDC_IMAGE_PATH)->text();
    members_.restore = ControlById<QCheckBox>(this, IDC_RESTORE_CONFIG)->isChecked();
}

void CLoadPage::showValues() {
    ControlById<QLineEdit>(this, IDC_IMAGE_PATH)->setText(members_.path);
    ControlById<QCheckBox>(this, IDC_RESTORE_CONFIG)->setChecked(members_.restore);
    auto* progress = ControlById<QProgressBar>(this, IDC_UPDATE_PROGRESS);
    progress->setRange(0, update_.display().progressMax);
    progress->setValue(update_.display().progress);
}

void CLoadPage::showUpdate() {
    // The display callback set in the constructor can fire before OnInitDialog has built the
    // controls, and then nothing is shown.
    if (!initialised()) return;
    const UpdateDisplay& d = update_.display();
    ControlById<QLabel>(this, IDC_UPDATE_STATUS)->setText(d.status);
    auto* progress = ControlById<QProgressBar>(this, IDC_UPDATE_PROGRESS);
    if (progress->maximum() != d.progressMax) progress->setRange(0, d.progressMax);
    progress->setValue(d.progress);
    ControlById<QLabel>(this, IDC_UPDATE_PERCENT)->setText(d.percent);
    describeProgress();
    // The button and the check box are enabled together, so the restore option cannot change while
    // the display disables them.
    ControlById<QPushButton>(this, IDC_UPDATE)->setEnabled(d.controlsEnabled);
    ControlById<QCheckBox>(this, IDC_RESTORE_CONFIG)->setEnabled(d.controlsEnabled);
}

void CLoadPage::describeProgress() {
    // A screen reader hears the bar's value as it moves (QProgressBar tells
    // it) and the step and percentage as its description, when they change.
    auto* progress = ControlById<QProgressBar>(this, IDC_UPDATE_PROGRESS);
    const UpdateDisplay& d = update_.display();
    const QString status = d.status.trimmed();
    // With status "Writing" and percent "14 %" the description is "Writing, 14 %", while a blank
    // status leaves just "14 %".
    const QString description = status.isEmpty() ? d.percent : status + QStringLiteral(", ") + d.percent;
    if (description != progress->accessibleDescription()) progress->setAccessibleDescription(description);
}

void CLoadPage::OnBrowse() {
    // The running update writes the image it started with; another file
    // would mix two images in the module's flash.
    if (update_.imageInUse()) {
        prompts_.message(QString::fromUtf8(kMsgImageInUse), PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    FileDialogRequest request;
    request.save = false;
    request.title = QStringLiteral("Выбрать RKV файл ...");
    request.filters = {{QStringLiteral("RKV save (*.rkv)"), QStringLiteral("*.rkv")},
                       {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}};
    const std::optional<QString> path = prompts_.chooseFile(request);
    if (!path) return;
    // The module's current software code is passed with the file. On refusal the path is cleared
    // and the model and version labels keep their previous text.
    if (ReadImageFile(image_, prompts_, *path, model_.SoftwareCode.load())) {
        members_.path = *path;
        ControlById<QLabel>(this, IDC_IMAGE_MODEL)->setText(image_.modelText());
        ControlById<QLabel>(this, IDC_IMAGE_VERSION)->setText(image_.versionText());
    } else {
        members_.path.clear();
    }
    // All members back to the controls: the check box shows the restore
    // option as the last "Обновить" took it.
    showValues();
}

void CLoadPage::OnUpdate() {
    // The controls are read first so that the restore option is the check box state at the moment
    // of the click.
    readControls();
    update_.start(members_.restore);
    showUpdate();
}

void CLoadPage::OnUsbNotify(int code, int lParam) {
    // After any notification the controls are refreshed, whether or not update_ acted on it.
    update_.onPageNotify(code, lParam);
    showUpdate();
}

void CLoadPage::OnMainNotify(int code, int lParam) {
    update_.onMainNotify(code, lParam);
    showUpdate();
}

}  // namespace rkv::ui
