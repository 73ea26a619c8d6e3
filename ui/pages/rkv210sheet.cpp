#include "ui/pages/rkv210sheet.h"

#include <QTabBar>

namespace rkv::ui {

CRKV210Sheet::CRKV210Sheet(DeviceModel& model, UserPrompts& prompts)
    : settingsPage(model, prompts),
      loadPage(model, prompts),
      controlPage(model, prompts),
      stendPage(model, prompts) {
    // One row of tabs that scrolls instead of wrapping.
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    tabBar()->setExpanding(false);
    // The page area as a whole; its tab bar speaks the current page's caption.
    setAccessibleName(QStringLiteral("Страницы"));
    setFocusPolicy(Qt::TabFocus);

    CPropertyPage* pages[] = {&settingsPage, &controlPage, &loadPage};
    for (CPropertyPage* page : pages)
        addTab(page, page->caption());
    if (model.StendMode)
        addTab(&stendPage, stendPage.caption());
    else {
        // The page object exists but never gets a tab or a window of its own.
        stendPage.setParent(this);
        stendPage.hide();
    }
    activation_ = connect(this, &QTabWidget::currentChanged, this, &CRKV210Sheet::activate);
}

CRKV210Sheet::~CRKV210Sheet() {
    // The pages leave their tabs one by one as they are destroyed; none of
    // that is an activation.
    disconnect(activation_);
}

void CRKV210Sheet::activate(int index) {
    if (auto* page = qobject_cast<CPropertyPage*>(widget(index)))
        page->ensureInitialised();
}

void CRKV210Sheet::OnInitDialog() {
    for (int index = count() - 1; index >= 0; --index) {
        setCurrentIndex(index);
        activate(index);  // currentChanged does not fire for the tab already current
    }
}

}  // namespace rkv::ui
