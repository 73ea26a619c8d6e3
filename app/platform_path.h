// A QString path as the platform file calls take it.
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace rkv::platform {

inline std::string NativePath(const QString& path) {
#ifdef _WIN32
    return path.toUtf8().toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace rkv::platform
