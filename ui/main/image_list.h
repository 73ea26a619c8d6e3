// Picture lists cut from one bitmap strip of 16 x 16 pictures, with one
// colour of the strip made transparent.
#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

namespace rkv::ui {

inline constexpr int kPictureSize = 16;

// Bitmap 130: discrete-input pictures (0 open, 1 closed), white is transparent.
inline constexpr const char* kDiStatesBitmap = ":/images/di_states.png";
// Bitmap 131: channel-state pictures (0 blank, 1 information, 2 warning,
// 3 error), pure green is transparent.
inline constexpr const char* kChannelStatesBitmap = ":/images/channel_states.png";

QList<QIcon> LoadImageList(const QString& bitmap, const QColor& maskColour);

// The application icon (icon 128) in all its sizes.
QIcon ApplicationIcon();

}  // namespace rkv::ui
