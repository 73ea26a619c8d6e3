// The three status lists of the main window with their captions: discrete
// inputs (1007), temperature and analog inputs with the battery (1008) and
// analog outputs (1013). The widget covers the top of the window's left
// column; its lists sit at the template's dialog-unit rectangles, so their
// places are the same as in the window's own coordinates.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include "model/device_model.h"
#include "ui/main/main_dialog_ids.h"

class QTableWidget;

namespace rkv::ui {

// Picture indexes of the two picture lists.
enum Picture : int { PictureOpen = 0, PictureClosed = 1, PictureBlank = 0, PictureError = 3 };

// Role of a list item's picture index (column 0).
inline constexpr int kPictureRole = Qt::UserRole + 1;

// A status list's row in words: the first column as a screen reader hears
// it, then "header: text" of each other column that shows something.
QString StatusRowSummary(const QTableWidget* list, int row);

class StatusLists final : public QWidget {
    Q_OBJECT
public:
    // Builds the captions and the lists with their rows, showing `status`
    // (all zero at start-up).
    StatusLists(const StatusBlock& status, QWidget* parent);

    QTableWidget* list(int controlId) const;
    // The status refresh of the lists: the pictures of the inputs, the values
    // and codes of the channels, the battery, the outputs.
    void showStatus(const StatusBlock& status);
    // The description column of each list from the descriptions record.
    void showDescriptions(const DeviceModel& model);

private:
    void setUpList(QTableWidget* list, int controlId);
    void fillRows(const StatusBlock& status);
    void setPicture(QTableWidget* list, int row, const QList<QIcon>& pictures, int picture);
    // Keeps the list's accessible description on its current row.
    void announceCurrentRow(QTableWidget* list);
    void announceEveryList();

    QList<QIcon> diPictures_;
    QList<QIcon> channelPictures_;
};

}  // namespace rkv::ui
