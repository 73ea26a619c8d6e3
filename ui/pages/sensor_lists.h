// The settings page's two sensor lists (temperature inputs 1142, analog
// inputs 1143) and their editors CSetTIn (dialog 157) and CSetAIn (dialog
// 158). A double click on the selected row, Return, keypad Enter or F2 on it,
// or "Изменить..." of its context menu opens the editor for that channel; OK
// stores the edited element into the page's array and redraws the row.
#pragma once

#include <QDialog>

#include "model/ports.h"
#include "model/records.h"
#include "ui/pages/row_editing.h"

namespace rkv::ui {

// The temperature-input editor: one TInParams, checked on OK.
class CSetTIn final : public QDialog {
    Q_OBJECT
public:
    CSetTIn(int channel, const TInParams& params, UserPrompts& prompts, QWidget* parent);
    const TInParams& params() const { return working_; }

public slots:
    void OnOK();

private:
    void OnInitDialog();

    int channel_;
    TInParams working_;
    UserPrompts& prompts_;
};

// The analog-input editor: one AInParams, checked on OK.
class CSetAIn final : public QDialog {
    Q_OBJECT
public:
    CSetAIn(int channel, const AInParams& params, UserPrompts& prompts, QWidget* parent);
    const AInParams& params() const { return working_; }

public slots:
    void OnOK();

private:
    void OnInitDialog();

    int channel_;
    AInParams working_;
    UserPrompts& prompts_;
};

// List 1142: rows T1..T4 over the page's temperature-input array.
class CListTIns final : public EditableList {
    Q_OBJECT
public:
    CListTIns(TInsBlock& array, UserPrompts& prompts, QWidget* parent);
    // Columns, rows and their names, cells from the array.
    void setUp();
    // Cells 1 onward of every row / of one row, from the array.
    void refreshRows();
    void refreshRow(int row);

protected:
    // CSetTIn; OK warns of a change between a digital and an analog type,
    // stores the element and redraws the row.
    void runEditor(int row) override;

private:
    TInsBlock& array_;
    UserPrompts& prompts_;
};

// List 1143: rows AI1..AI6 over the page's analog-input array.
class CListAIns final : public EditableList {
    Q_OBJECT
public:
    CListAIns(AInsBlock& array, UserPrompts& prompts, QWidget* parent);
    void setUp();
    void refreshRows();
    void refreshRow(int row);

protected:
    // CSetAIn; OK stores the element and redraws the row.
    void runEditor(int row) override;

private:
    AInsBlock& array_;
    UserPrompts& prompts_;
};

}  // namespace rkv::ui
