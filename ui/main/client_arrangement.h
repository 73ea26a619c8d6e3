// How the main window's client area is arranged for the screen it is on.
// The template puts the status column (the three lists and the addresses) on
// the left and the page host on the right; on a screen too narrow for both
// side by side, the page host goes under the status column instead, so the
// client area scrolls only down, never sideways. The controls inside the
// status column and the pages keep their dialog-unit places either way; only
// the page host moves. Plain sizes in and out, no widgets.
#pragma once

#include <QRect>
#include <QSize>

namespace rkv::ui {

enum class ClientArrangement {
    SideBySide,  // as the template has it: the page host at the top right
    OneColumn,   // the page host under the status column, at the left edge
};

// What the arrangement is decided and laid out from, in pixels.
struct ClientSizes {
    // The client area of the template: the status column with the page host
    // in its top-right corner (the height down to the bottom row).
    QSize sideBySide;
    // The page host: the size of its largest page with its tab bar.
    QSize pageHost;
    // The window's parts outside the scroll area (menu bar and bottom row).
    int outsideHeight = 0;
    // The thickness of a scroll bar.
    int scrollBar = 0;
};

// Side by side when the window with its client area side by side fits the
// width of `room` (the screen's available area less the window frame),
// together with the vertical scroll bar it needs when it is taller than the
// room; otherwise one column.
ClientArrangement ChooseClientArrangement(QSize room, const ClientSizes& sizes);

// The client area's size and the page host's rectangle in it. Side by side:
// the template's client area, the page host in its top-right corner. One
// column: the page host at the left edge, right under the status column
// (which keeps the template's height); the client area as wide as the wider
// of the two.
struct ClientPlaces {
    QSize client;
    QRect pageHost;
};
ClientPlaces PlaceClientArea(ClientArrangement arrangement, const ClientSizes& sizes);

}  // namespace rkv::ui
