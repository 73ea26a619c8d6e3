// The trend cursor from the keyboard and the line that reads it out: plain
// functions of times and values, so the window and a screen reader hear the
// same text and the tests need no window.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "model/status_channels.h"

namespace rkv {

// A key that moves the cursor: one pixel column, a tenth of the span, or
// to an end of the time axis in view. Page Up moves forward in time as it
// raises a slider; Page Down moves back.
enum class CursorMove { ColumnBack, ColumnForward, TenthBack, TenthForward, Start, End };

// The cursor's time after `move` over the view [start, end] drawn in
// `columns` pixel columns; it never leaves the view. Without a cursor the
// first key places it at the newest time in view (Home: the oldest).
int64_t MovedCursor(std::optional<int64_t> cursor, CursorMove move, int64_t start, int64_t end, int columns);

// The cursor after the view changed to [start, end]: kept when still in
// view, else moved to the nearer end, so its reading never names a time
// the chart no longer shows.
std::optional<int64_t> CursorInView(std::optional<int64_t> cursor, int64_t start, int64_t end);

// Decimals a channel's value is shown with (the status lists' two; DI none).
int ChannelDecimals(int channel);

// A channel's value as the readout and the status lists show it: "20.50 °C",
// "обрыв" for a fault (NaN), "нет данных" for nothing known, "замкнут" or
// "разомкнут" for a DI.
QString ChannelReadingText(int channel, std::optional<float> value);

// The readout of the cursor: its local time "dd.MM.yyyy HH:mm:ss", then
// "<channel> = <value>" for each shown channel, joined by `separator`.
QString CursorReadoutText(int64_t timeMs, const std::array<bool, kStatusChannelCount>& shown,
                          const std::array<std::optional<float>, kStatusChannelCount>& values,
                          const QString& separator);

}  // namespace rkv
