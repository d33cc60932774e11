/*
 * Makes the path absolute, then encodes it behind the scheme.
 */
#include "player/dbus/fileurl.h"

#include <QDir>
#include <QFile>

namespace tavrel {

QByteArray FileUrl(std::string_view path) {
    if (path.empty()) return {};
    QByteArray raw(path.data(), static_cast<qsizetype>(path.size()));
    if (!raw.startsWith('/')) raw.prepend(QFile::encodeName(QDir::currentPath()) + '/');
    return "file://" + raw.toPercentEncoding("/");
}

}  // namespace tavrel
