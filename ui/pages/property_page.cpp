/*
 * Sets a page's caption and minimum size from its template's dialog units, and runs OnInitDialog
 * once.
 */
#include "ui/pages/property_page.h"

#include "ui/main/dialog_units.h"

namespace rkv::ui {

CPropertyPage::CPropertyPage(int templateId, const QString& caption, int width, int height)
    : templateId_(templateId) {
    setWindowTitle(caption);
    setMinimumSize(DluSize(width, height));
}

void CPropertyPage::ensureInitialised() {
    if (initialised_) return;
    // The flag is set before the call, so a call made again from inside OnInitDialog returns at
    // once.
    initialised_ = true;
    OnInitDialog();
}

}  // namespace rkv::ui
