/*
 * Turns cursor keys into times and channel values into readout text, without any window state.
 * Both cursor functions accept start and end in either order, and they keep the result inside the
 * view by clamping. The readout puts a local date and time first, then one reading for each shown
 * channel, and ChannelReadingText supplies the wording.
 */
#include "model/trend_cursor.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "model/numbers.h"

namespace rkv {

int64_t MovedCursor(std::optional<int64_t> cursor, CursorMove move, int64_t start, int64_t end, int columns) {
    if (end < start) std::swap(start, end);
    const int64_t span = end - start;
    // A column step of at least 1 ms: span 60000 over 600 columns moves by 100, and one tenth is
    // 6000.
    const int64_t column = std::max<int64_t>(1, span / std::max(1, columns));
    const int64_t tenth = std::max<int64_t>(1, span / 10);
    if (move == CursorMove::Start) return start;
    if (move == CursorMove::End || !cursor) return end;
    // A cursor left outside the view is first put at its nearer edge, and the step is taken from
    // there.
    int64_t at = std::clamp(*cursor, start, end);
    switch (move) {
    case CursorMove::ColumnBack: at -= column; break;
    case CursorMove::ColumnForward: at += column; break;
    case CursorMove::TenthBack: at -= tenth; break;
    case CursorMove::TenthForward: at += tenth; break;
    default: break;
    }
    return std::clamp(at, start, end);
}

std::optional<int64_t> CursorInView(std::optional<int64_t> cursor, int64_t start, int64_t end) {
    if (!cursor) return std::nullopt;
    if (end < start) std::swap(start, end);
    return std::clamp(*cursor, start, end);
}

int ChannelDecimals(int channel) { return channel >= kFirstDiChannel ? 0 : 2; }

QString ChannelReadingText(int channel, std::optional<float> value) {
    if (!value) return QStringLiteral("нет данных");
    // A DI channel has only two states, nonzero for closed. The analog checks after this line are
    // never reached for it.
    if (channel >= kFirstDiChannel) return *value != 0 ? QStringLiteral("замкнут") : QStringLiteral("разомкнут");
    if (!std::isfinite(*value)) return QStringLiteral("обрыв");
    QString text = FixedText(*value, ChannelDecimals(channel));
    const QString unit = ChannelUnit(channel);
    if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
    return text;
}

QString CursorReadoutText(int64_t timeMs, const std::array<bool, kStatusChannelCount>& shown,
                          const std::array<std::optional<float>, kStatusChannelCount>& values,
                          const QString& separator) {
    QStringList parts;
    // Uses the machine's local time zone.
    parts << QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!shown[static_cast<size_t>(c)]) continue;
        parts << ChannelName(c) + QStringLiteral(" = ") + ChannelReadingText(c, values[static_cast<size_t>(c)]);
    }
    return parts.join(separator);
}

}  // namespace rkv
