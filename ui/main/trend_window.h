// The "Графики" window, opened from the "Команды" menu: the trend of every
// status channel with its tick boxes, the time spans, pause and follow, the
// y scale of each unit, the cursor's reading, and the recording of every
// status read into a CSV file. It draws what the main window's StatusTrend
// holds; it asks the module for nothing.
#pragma once

#include <QWidget>
#include <array>

#include "operations/status_trend.h"
#include "model/device_model.h"
#include "model/ports.h"
#include "ui/main/trend_view.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace rkv::ui {

class TrendWindow final : public QWidget {
    Q_OBJECT
public:
    TrendWindow(StatusTrend& trend, const DeviceModel& model, UserPrompts& prompts, QWidget* parent = nullptr);

    // A status read went into the trend; `recordingError` is set when the
    // recording failed on it (it has stopped; the user is told).
    void sampleAdded(const QString& recordingError);
    // The module's descriptions changed: the tick boxes show them.
    void refreshDescriptions();

    TrendView* view() const { return view_; }
    QCheckBox* channelBox(int channel) const { return boxes_[static_cast<size_t>(channel)]; }
    QPushButton* spanButton(int index) const { return spanButtons_[static_cast<size_t>(index)]; }
    QPushButton* followButton() const { return follow_; }
    QPushButton* recordButton() const { return record_; }
    QLabel* recordingIndicator() const { return indicator_; }
    QLabel* readout() const { return readout_; }

    // "Записать в файл..." and its second press, which stops the recording.
    // The file dialog offers the two CSV formats, the last one chosen first.
    void toggleRecording();
    CsvFormat recordingFormat() const { return csvFormat_; }

    // The spans the buttons offer, milliseconds.
    static constexpr int64_t kSpans[4] = {60'000, 600'000, 3600'000, 24 * 3600'000LL};

private:
    // The steps of the constructor, in the widgets' Tab order.
    QHBoxLayout* buildSpanRow();
    QHBoxLayout* buildScaleRow();
    void addRecordingControls(QHBoxLayout* row);
    QScrollArea* buildChannelChoice();
    void connectView();

    void applyScale();
    void showScale();
    void showRecording();
    void showReading();
    void speakOnChart(const QString& name, const QString& description);
    void syncSpanButtons(int64_t span);

    StatusTrend& trend_;
    const DeviceModel& model_;
    UserPrompts& prompts_;
    TrendView* view_ = nullptr;
    std::array<QCheckBox*, kStatusChannelCount> boxes_{};
    std::array<QPushButton*, 4> spanButtons_{};
    QPushButton* follow_ = nullptr;
    QComboBox* axis_ = nullptr;
    QCheckBox* autoScale_ = nullptr;
    QLineEdit* low_ = nullptr;
    QLineEdit* high_ = nullptr;
    QPushButton* record_ = nullptr;
    QLabel* indicator_ = nullptr;
    QLabel* readout_ = nullptr;
    // Kept while the program runs (it keeps no settings between runs).
    CsvFormat csvFormat_ = CsvFormat::Excel;
};

}  // namespace rkv::ui
