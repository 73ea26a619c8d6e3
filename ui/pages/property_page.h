// A page of the property sheet: a window built on one dialog template, whose
// caption is the tab title. Its OnInitDialog runs once, when the sheet first
// activates it.
#pragma once

#include <QSize>
#include <QWidget>

namespace rkv::ui {

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // `width` x `height` is the template's size in dialog units.
    CPropertyPage(int templateId, const QString& caption, int width, int height);

    int templateId() const { return templateId_; }
    QString caption() const { return windowTitle(); }
    QSize sizeHint() const override { return minimumSize(); }

    // Runs OnInitDialog the first time; later calls do nothing.
    void ensureInitialised();
    bool initialised() const { return initialised_; }

protected:
    // Creates the page's controls and shows its initial values.
    virtual void OnInitDialog() {}

private:
    int templateId_;
    bool initialised_ = false;
};

}  // namespace rkv::ui
