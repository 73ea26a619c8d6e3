#include "ui/main/status_row.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <climits>

#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"

namespace rkv::ui {

namespace {

// A static control whose colours its dialog decides each time it is drawn.
class ColouredLabel final : public QLabel {
public:
    ColouredLabel(const QString& text, QWidget* parent, std::function<std::optional<CtlColours>()> colours)
        : QLabel(text, parent), colours_(std::move(colours)) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        const std::optional<CtlColours> colours = colours_();
        if (!colours) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), colours->background);
        painter.setPen(colours->text);
        painter.setFont(font());
        painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
    }

private:
    std::function<std::optional<CtlColours>()> colours_;
};

using K = ControlKind;

// The row of dialog 102, its places in template units measured from the top
// of the row (kStatusRowTopDlu): 1097 at 407 is 9 units down.
const ControlSpec kStatusRowTemplate[] = {
    {K::Label, IDC_MODEL, "Модель:", 5, 9, 127, 11},
    {K::Label, IDC_FW_VERSION, "Версия ПО:", 138, 9, 68, 11},
    {K::Label, IDC_SERIAL, "Серийный номер:", 211, 9, 96, 11},
    // The coloured labels.
    {K::Label, IDC_USB_COMMAND, "Статический", 583, 4, 106, 20, Flag::Multiline},
    {K::Label, IDC_GOOD_ANSWERS, "Статический", 693, 4, 37, 20, Flag::Multiline},
    {K::Label, IDC_ERRORS, "Статический", 733, 4, 37, 20, Flag::Multiline},
    {K::Label, IDC_MODULE_TIME, "current time", 778, 3, 95, 20, Flag::Multiline | Flag::AlignCenter},
};

// The right group, right to left from the clock: each label's template width
// and the gap to the label on its right.
struct Slot {
    int id;
    int gapDlu;  // to the next label on the right
};
const Slot kWorkerGroup[] = {{IDC_ERRORS, 8}, {IDC_GOOD_ANSWERS, 3}, {IDC_USB_COMMAND, 4}};
constexpr int kClockRightDlu = 873;
constexpr int kIdentityRightDlu = 307;  // right edge of the serial number
constexpr int kGroupsGapDlu = 6;

bool IsColouredLabel(int id) {
    return id == IDC_USB_COMMAND || id == IDC_GOOD_ANSWERS || id == IDC_ERRORS || id == IDC_MODULE_TIME;
}

}  // namespace

QString WidestCountText() { return QString::asprintf("%d", INT_MAX); }

StatusRow::StatusRow(Colours colours, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusRow"));
    setFixedHeight(DluY(kTemplateHeightDlu) - DluY(kStatusRowTopDlu));
    BuildTemplate(this, kStatusRowTemplate, [colours](QWidget* owner, const ControlSpec& entry) -> QWidget* {
        if (!IsColouredLabel(entry.id)) return nullptr;
        const int id = entry.id;
        auto* label = new ColouredLabel(QString::fromUtf8(entry.text), owner, [colours, id] { return colours(id); });
        label->setAlignment(((entry.flags & Flag::AlignCenter) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        label->setWordWrap(true);
        return label;
    });
    // A counter is as wide as its largest count, never narrower than its
    // template.
    for (int id : {IDC_GOOD_ANSWERS, IDC_ERRORS}) {
        QLabel* counter = label(id);
        const int need = counter->fontMetrics().horizontalAdvance(WidestCountText()) + 2;
        if (need > counter->width()) counter->resize(need, counter->height());
    }
    placeLabels();
}

QLabel* StatusRow::label(int controlId) const { return ControlById<QLabel>(this, controlId); }

QSize StatusRow::sizeHint() const { return QSize(DluX(kTemplateWidthDlu), height()); }

void StatusRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLabels();
}

int StatusRow::workerGroupWidth() const {
    int width = label(IDC_MODULE_TIME)->width();
    for (const Slot& slot : kWorkerGroup) width += label(slot.id)->width() + DluX(slot.gapDlu);
    return width;
}

void StatusRow::placeLabels() {
    // With room for both groups side by side the identity labels keep their
    // template places; else the version and the serial number go under the
    // model, so the right group keeps its room.
    const int groupWidth = workerGroupWidth();
    const bool oneLine = width() >= DluX(kIdentityRightDlu + kGroupsGapDlu) + groupWidth;
    QLabel* model = label(IDC_MODEL);
    QLabel* version = label(IDC_FW_VERSION);
    QLabel* serial = label(IDC_SERIAL);
    if (oneLine) {
        model->move(DluX(5), DluY(9));
        version->move(DluX(138), DluY(9));
        serial->move(DluX(211), DluY(9));
    } else {
        model->move(DluX(5), DluY(2));
        version->move(DluX(5), DluY(15));
        serial->move(version->x() + version->width() + DluX(5), DluY(15));
    }
    const int identityRight = std::max({model->x() + model->width(), serial->x() + serial->width()});
    // The group's right edge: at its template place when the row has the
    // template's width, else as far left as the row is narrower, but never
    // over the identity labels.
    const int shortfall = std::max(0, DluX(kTemplateWidthDlu) - width());
    const int right = std::max(DluX(kClockRightDlu) - shortfall, identityRight + DluX(kGroupsGapDlu) + groupWidth);
    QLabel* clock = label(IDC_MODULE_TIME);
    clock->move(right - clock->width(), clock->y());
    int nextLeft = clock->x();
    for (const Slot& slot : kWorkerGroup) {
        QLabel* l = label(slot.id);
        l->move(nextLeft - DluX(slot.gapDlu) - l->width(), l->y());
        nextLeft = l->x();
    }
}

}  // namespace rkv::ui
