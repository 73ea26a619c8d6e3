/*
 * Loads pictures from this library's compiled-in resources: a strip is cut into square icons from
 * left to right, and the application icon is built from three sizes.
 */
#include "ui/main/image_list.h"

#include <QBitmap>
#include <QPixmap>

// The pictures are compiled into this static library; its resources must be
// registered once before the first use.
static void InitUiResources() {
    // A function-local static is set up only once, even when first calls happen at the same time,
    // so Q_INIT_RESOURCE is not repeated.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace rkv::ui {

QList<QIcon> LoadImageList(const QString& bitmap, const QColor& maskColour) {
    InitUiResources();
    QList<QIcon> icons;
    const QPixmap strip(bitmap);
    // A leftover piece narrower than kPictureSize is dropped, so a 40 px strip gives two icons,
    // and a strip that fails to load gives none.
    for (int x = 0; x + kPictureSize <= strip.width(); x += kPictureSize) {
        QPixmap picture = strip.copy(x, 0, kPictureSize, kPictureSize);
        picture.setMask(picture.createMaskFromColor(maskColour, Qt::MaskInColor));
        icons.append(QIcon(picture));
    }
    return icons;
}

QIcon ApplicationIcon() {
    InitUiResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/app_16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/images/app_32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/images/app_48.png"), QSize(48, 48));
    return icon;
}

}  // namespace rkv::ui
