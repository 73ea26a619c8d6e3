// Qt's own windows in Russian: the file dialogs, the calendar of a date
// picker, the standard buttons and the edit menus. Numbers the program shows
// are formatted with QString::asprintf, which always writes a point, so the
// Russian default locale does not turn them into commas.
#pragma once

#include <QIdentityProxyModel>

namespace rkv::ui {

// Installs Qt's Russian translations and makes Russian the default locale.
// Once, after the application object exists and before any window.
void UseRussianTexts();

// The file dialog's list with its size, type and date columns in Russian:
// Qt fills them from the system locale (often English on a Linux desktop),
// and its Russian translation lacks the type names.
class RussianFileColumns final : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace rkv::ui
