/*
 * Checks a file before a step reads it. A missing path gets the not-found text. A regular file or
 * a path of unknown kind gets an empty reason, and any other kind is named. The other-variant
 * warning is looked for only in files whose size is exactly that of a configuration image.
 */
#include "cli/file_checks.h"

#include <cstring>

#include "operations/config_compare.h"
#include "app/config_file.h"
#include "app/file_errors.h"
#include "app/platform_file.h"
#include "app/platform_path.h"
#include "model/module_identity.h"

namespace rkv::cli {

QString ReadRefusalReason(const QString& path) {
    const platform::PathKind kind = platform::KindOfPath(platform::NativePath(path));
    if (kind == platform::PathKind::Missing) return ErrorKindText(platform::ErrorKind::NotFound);
    if (kind == platform::PathKind::Regular || kind == platform::PathKind::Unknown) return QString();
    return PathKindText(kind);
}

QString OtherVariantWarning(const QByteArray& fileBytes, uint16_t moduleCode) {
    // Any other size gives no warning, so the bytes are never copied into a struct they do not
    // fill.
    if (fileBytes.size() != static_cast<qsizetype>(sizeof(ConfigFileImage))) return QString();
    ConfigFileImage image;
    std::memcpy(&image, fileBytes.constData(), sizeof image);
    return rkv::FileVariantWarning(image.softwareCode, moduleCode);
}

}  // namespace rkv::cli
