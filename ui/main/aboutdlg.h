// The About box (dialog 100).
#pragma once

#include <QDialog>

namespace rkv::ui {

inline constexpr const char* kProgramVersion = "(V2.0.1)";

class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace rkv::ui
