#include "ui/main/trend_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "ui/main/plain_text.h"

namespace rkv::ui {

namespace {

QIcon StyleIcon(int channel) {
    const TrendStyle style = ChannelStyle(channel);
    QPixmap pixmap(28, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QPen pen(style.colour, 2, style.dash);
    p.setPen(pen);
    p.drawLine(0, 6, 27, 6);
    return QIcon(pixmap);
}

// A number typed by the user: the point or the comma as the decimal mark.
std::optional<double> ReadNumber(QString text) {
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

constexpr ChannelAxis kScaledAxes[3] = {ChannelAxis::Celsius, ChannelAxis::AiScaled, ChannelAxis::Volts};

// A screen reader hears the window as a window named by its title, as it
// hears the dialogs (a plain widget made a window would be a "filler").
QAccessibleInterface* WindowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TrendWindow::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

TrendWindow::TrendWindow(StatusTrend& trend, const DeviceModel& model, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), trend_(trend), model_(model), prompts_(prompts) {
    static const bool announced = (QAccessible::installFactory(WindowAccessible), true);
    Q_UNUSED(announced);
    setWindowTitle(QStringLiteral("Графики"));
    setObjectName(QStringLiteral("TrendWindow"));
    view_ = new TrendView(trend.ring(), this);

    // The widgets are made in their Tab order: the spans and follow, the
    // scale, the recording, the channels.
    QHBoxLayout* top = buildSpanRow();
    // Second row: the scale and the recording (two rows keep the window
    // narrow enough for a small screen at a large scale).
    QHBoxLayout* second = buildScaleRow();
    second->addStretch(1);
    addRecordingControls(second);
    QScrollArea* scroll = buildChannelChoice();
    view_->setAccessibleName(QStringLiteral("График"));

    readout_ = new QLabel(this);
    readout_->setWordWrap(true);
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setMinimumHeight(fontMetrics().height() * 2 + 4);
    connectView();

    auto* middle = new QHBoxLayout;
    middle->addWidget(scroll, 0);
    middle->addWidget(view_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(second);
    layout->addLayout(middle, 1);
    layout->addWidget(readout_);

    refreshDescriptions();
    scroll->setMinimumWidth(scroll->widget()->sizeHint().width() + 4);
    showRecording();
    showReading();
    resize(1100, 620);
    // Esc closes the window as it closes a dialog (closing only hides it:
    // the channels, the span and a running recording stay).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

QHBoxLayout* TrendWindow::buildSpanRow() {
    auto* row = new QHBoxLayout;
    // Each span button is a Tab stop of its own (buttons of an exclusive
    // group would share one, reached by the arrow keys only); the checked one
    // follows the view's span.
    const char* spanTexts[4] = {"1 мин", "10 мин", "1 ч", "24 ч"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(spanTexts[i]), this);
        b->setCheckable(true);
        b->setAccessibleName(QStringLiteral("Интервал %1").arg(b->text()));
        spanButtons_[static_cast<size_t>(i)] = b;
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            view_->setSpan(kSpans[i]);
            syncSpanButtons(view_->span());
        });
    }
    spanButtons_[0]->setChecked(true);
    follow_ = new QPushButton(QStringLiteral("Следить"), this);
    follow_->setCheckable(true);
    follow_->setChecked(true);
    follow_->setToolTip(QStringLiteral("Новые данные у правого края. Отпустите кнопку или сдвиньте график мышью "
                                       "назад, чтобы остановить."));
    row->addSpacing(12);
    row->addWidget(follow_);
    row->addStretch(1);
    return row;
}

QHBoxLayout* TrendWindow::buildScaleRow() {
    auto* row = new QHBoxLayout;
    auto* axisLabel = new QLabel(QStringLiteral("Шкала:"), this);
    row->addWidget(axisLabel);
    axis_ = new QComboBox(this);
    axis_->addItems({QStringLiteral("°C"), QStringLiteral("AI"), QStringLiteral("V")});
    // Named by its label for a screen reader (the label relation on Linux).
    axisLabel->setBuddy(axis_);
    axis_->setAccessibleName(QStringLiteral("Шкала"));
    row->addWidget(axis_);
    autoScale_ = new QCheckBox(QStringLiteral("Авто"), this);
    autoScale_->setChecked(true);
    row->addWidget(autoScale_);
    low_ = new QLineEdit(this);
    high_ = new QLineEdit(this);
    for (QLineEdit* e : {low_, high_}) {
        e->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-00000.00")) + 12);
        e->setEnabled(false);
    }
    low_->setToolTip(QStringLiteral("Нижняя граница шкалы"));
    high_->setToolTip(QStringLiteral("Верхняя граница шкалы"));
    low_->setAccessibleName(QStringLiteral("Шкала от"));
    high_->setAccessibleName(QStringLiteral("Шкала до"));
    auto* lowLabel = new QLabel(QStringLiteral("от"), this);
    auto* highLabel = new QLabel(QStringLiteral("до"), this);
    lowLabel->setBuddy(low_);
    highLabel->setBuddy(high_);
    row->addWidget(lowLabel);
    row->addWidget(low_);
    row->addWidget(highLabel);
    row->addWidget(high_);
    connect(axis_, &QComboBox::currentIndexChanged, this, [this] { showScale(); });
    connect(autoScale_, &QCheckBox::toggled, this, [this](bool on) {
        low_->setEnabled(!on);
        high_->setEnabled(!on);
        const ChannelAxis axis = kScaledAxes[axis_->currentIndex()];
        // Off: the scale stays where the data put it until the user types.
        view_->setManualRange(axis, on ? std::nullopt : std::optional(view_->axisRange(axis)));
        showScale();
    });
    connect(low_, &QLineEdit::editingFinished, this, &TrendWindow::applyScale);
    connect(high_, &QLineEdit::editingFinished, this, &TrendWindow::applyScale);
    return row;
}

void TrendWindow::addRecordingControls(QHBoxLayout* row) {
    indicator_ = new QLabel(this);
    indicator_->setObjectName(QStringLiteral("RecordingIndicator"));
    row->addWidget(indicator_);
    record_ = new QPushButton(this);
    connect(record_, &QPushButton::clicked, this, &TrendWindow::toggleRecording);
    row->addWidget(record_);
}

QScrollArea* TrendWindow::buildChannelChoice() {
    // Left column: a tick box per channel, its line's colour and dash as the
    // icon; the text comes from refreshDescriptions().
    auto* channels = new QWidget(this);
    auto* channelList = new QVBoxLayout(channels);
    channelList->setContentsMargins(2, 2, 2, 2);
    channelList->setSpacing(1);
    for (int c = 0; c < kStatusChannelCount; ++c) {
        auto* box = new QCheckBox(channels);
        box->setIcon(StyleIcon(c));
        box->setIconSize(QSize(28, 12));
        box->setChecked(view_->channelVisible(c));
        boxes_[static_cast<size_t>(c)] = box;
        channelList->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) { view_->setChannelVisible(c, on); });
    }
    channelList->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(channels);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAccessibleName(QStringLiteral("Каналы"));
    return scroll;
}

void TrendWindow::connectView() {
    // The follow button and the view's following, the span buttons and the
    // view's span, the reading and the view's cursor keep each other in step.
    connect(follow_, &QPushButton::toggled, view_, &TrendView::setFollowing);
    connect(view_, &TrendView::followingChanged, follow_, [this](bool on) {
        const QSignalBlocker block(follow_);
        follow_->setChecked(on);
    });
    connect(view_, &TrendView::spanChanged, this, [this](qint64 span) { syncSpanButtons(span); });
    connect(view_, &TrendView::cursorChanged, this, &TrendWindow::showReading);
}

void TrendWindow::refreshDescriptions() {
    for (int c = 0; c < kStatusChannelCount; ++c) {
        const QString description = ChannelDescription(model_.appointments, c);
        QCheckBox* box = boxes_[static_cast<size_t>(c)];
        QString text = ChannelName(c);
        if (!description.isEmpty()) text += QStringLiteral("  ") + description;
        box->setText(text);
        box->setToolTip(PlainToolTip(description));
    }
}

void TrendWindow::sampleAdded(const QString& recordingError) {
    view_->samplesAdded();
    if (!recordingError.isEmpty()) {
        showRecording();
        prompts_.message(recordingError, PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    if (trend_.recording()) showRecording();
    // While following, the view moves on with the data: a cursor it leaves
    // behind is brought back to its edge, as a change of span does, so the
    // reading never names a time the chart no longer shows.
    if (view_->following() && view_->cursorTime())
        view_->setCursorTime(CursorInView(view_->cursorTime(), view_->startTime(), view_->endTime()));
    // The reading follows the data at a fixed cursor while the trend runs.
    if (view_->cursorTime()) showReading();
}

void TrendWindow::toggleRecording() {
    if (trend_.recording()) {
        trend_.stopRecording();
        showRecording();
        return;
    }
    FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Записать в файл...");
    // The first two entries are the formats, in the order of CsvFormat.
    request.filters = {{QStringLiteral("CSV для Excel (;)"), QStringLiteral("*.csv")},
                       {QStringLiteral("CSV (,)"), QStringLiteral("*.csv")},
                       {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}};
    int filter = csvFormat_ == CsvFormat::Plain ? 1 : 0;
    request.filterIndex = &filter;
    request.defaultExtension = QStringLiteral("*.csv");
    request.initialName = QStringLiteral("trend-%1.csv")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const std::optional<QString> path = prompts_.chooseFile(request);
    // Back in front with the focus once the dialog has closed, whatever the
    // window manager made of the windows meanwhile.
    raise();
    activateWindow();
    if (!path) return;
    // "Все файлы" keeps the format offered.
    if (filter == 0) csvFormat_ = CsvFormat::Excel;
    if (filter == 1) csvFormat_ = CsvFormat::Plain;
    QString error;
    if (!trend_.startRecording(*path, model_.appointments, error, csvFormat_)) {
        trend_.stopRecording();
        showRecording();
        prompts_.message(error, PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    showRecording();
}

void TrendWindow::showRecording() {
    if (trend_.recording()) {
        record_->setText(QStringLiteral("Остановить запись"));
        indicator_->setText(QStringLiteral("● Запись: %1, строк: %2")
                                .arg(QFileInfo(trend_.recordingPath()).fileName())
                                .arg(trend_.recordedRows()));
        indicator_->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
        indicator_->setToolTip(trend_.recordingPath());
        indicator_->show();
    } else {
        record_->setText(QStringLiteral("Записать в файл..."));
        indicator_->clear();
        indicator_->hide();
    }
}

void TrendWindow::showReading() {
    // The chart's accessible name and description carry the reading, so a
    // screen reader hears it on the chart and again whenever it changes
    // (Qt sends the name and description change events).
    if (!view_->cursorTime()) {
        const QString hint = QStringLiteral("Курсор: наведите мышь на график или перейдите на него клавишей Tab "
                                            "и нажимайте стрелки.");
        readout_->setText(hint);
        speakOnChart(QStringLiteral("График"), hint);
        return;
    }
    const TrendView::Reading r = view_->cursorReading();
    std::array<bool, kStatusChannelCount> shown{};
    for (int c = 0; c < kStatusChannelCount; ++c) shown[static_cast<size_t>(c)] = view_->channelVisible(c);
    readout_->setText(CursorReadoutText(*view_->cursorTime(), shown, r.values, QStringLiteral("   ")));
    const QString spoken = CursorReadoutText(*view_->cursorTime(), shown, r.values, QStringLiteral(", "));
    speakOnChart(QStringLiteral("График: ") + spoken, spoken);
}

void TrendWindow::speakOnChart(const QString& name, const QString& description) {
    // Only a change is announced: the reading is refreshed with every status
    // read, and a screen reader would repeat an unchanged one twice a second.
    if (view_->accessibleName() != name) view_->setAccessibleName(name);
    if (view_->accessibleDescription() != description) view_->setAccessibleDescription(description);
}

void TrendWindow::showScale() {
    const ChannelAxis axis = kScaledAxes[axis_->currentIndex()];
    const std::optional<std::pair<double, double>> manual = view_->manualRange(axis);
    const QSignalBlocker block(autoScale_);
    autoScale_->setChecked(!manual);
    low_->setEnabled(manual.has_value());
    high_->setEnabled(manual.has_value());
    const auto range = view_->axisRange(axis);
    low_->setText(QString::number(range.first, 'f', 2));
    high_->setText(QString::number(range.second, 'f', 2));
}

void TrendWindow::applyScale() {
    if (autoScale_->isChecked()) return;
    const std::optional<double> low = ReadNumber(low_->text());
    const std::optional<double> high = ReadNumber(high_->text());
    if (!low || !high || !(*low < *high)) {
        prompts_.message(QStringLiteral("Границы шкалы: два числа, нижнее меньше верхнего."), PromptIcon::Exclamation,
                         PromptButtons::Ok);
        showScale();
        return;
    }
    view_->setManualRange(kScaledAxes[axis_->currentIndex()], std::make_pair(*low, *high));
}

void TrendWindow::syncSpanButtons(int64_t span) {
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = spanButtons_[static_cast<size_t>(i)];
        b->setChecked(kSpans[i] == span);
    }
}

}  // namespace rkv::ui
