#include "ui/main/russian_texts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace rkv::ui {

namespace {

// Columns of Qt's file system model.
enum FileColumn { ColumnName = 0, ColumnSize = 1, ColumnType = 2, ColumnDate = 3 };

}  // namespace

void UseRussianTexts() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Qt's texts from the program's own folder first: the Windows program
    // carries them in translations/ beside it, where Qt itself does not look
    // (it expects its DLLs in a bin/ folder under its prefix). Then from
    // Qt's own place, where the Linux packages keep them.
    static QTranslator qtTexts;
    for (const QString& folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(&qtTexts);
            return;
        }
    }
}

QVariant RussianFileColumns::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
    case ColumnSize: {
        if (files->isDir(source)) return QString();
        // Whole kilobytes rounded up, as the program's home platform lists them.
        const qint64 bytes = files->size(source);
        return QString::asprintf("%lld КБ", static_cast<long long>((bytes + 1023) / 1024));
    }
    case ColumnType: {
        const QFileInfo info = files->fileInfo(source);
        if (info.isDir()) return QStringLiteral("Папка");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл \"%1\"").arg(suffix.toUpper());
    }
    case ColumnDate:
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

}  // namespace rkv::ui
