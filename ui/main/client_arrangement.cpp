#include "ui/main/client_arrangement.h"

#include <algorithm>

namespace rkv::ui {

ClientArrangement ChooseClientArrangement(QSize room, const ClientSizes& sizes) {
    const int width = sizes.sideBySide.width();
    const int height = sizes.sideBySide.height() + sizes.outsideHeight;
    // Scrolling down puts a vertical scroll bar beside the client area.
    const int across = height > room.height() ? width + sizes.scrollBar : width;
    return across <= room.width() ? ClientArrangement::SideBySide : ClientArrangement::OneColumn;
}

ClientPlaces PlaceClientArea(ClientArrangement arrangement, const ClientSizes& sizes) {
    const QSize host = sizes.pageHost;
    if (arrangement == ClientArrangement::SideBySide)
        return {sizes.sideBySide, QRect(QPoint(sizes.sideBySide.width() - host.width(), 0), host)};
    // The status column is the template's area left of the page host.
    const int columnWidth = std::max(0, sizes.sideBySide.width() - host.width());
    const int columnHeight = sizes.sideBySide.height();
    return {QSize(std::max(columnWidth, host.width()), columnHeight + host.height()),
            QRect(QPoint(0, columnHeight), host)};
}

}  // namespace rkv::ui
