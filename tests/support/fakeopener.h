// The desktop's opener, first on PATH while it lives: it notes each URL it is given, takes a
// moment, and starts nothing (a desktop whose program for MP3 files is a file manager, or a player
// that never comes onto the bus).
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace tavrel::testing {

class FakeOpener {
public:
    FakeOpener() {
        log_ = bin_.filePath(QStringLiteral("opened.txt"));
        QFile script(bin_.filePath(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nsleep 0.3\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(log_) + "'\n");
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        path_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin_.path()) + ':' + path_);
    }
    ~FakeOpener() { qputenv("PATH", path_); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    bool Ready() const { return QFile::exists(bin_.filePath(QStringLiteral("xdg-open"))); }
    // The URLs given so far, oldest first.
    QStringList Opened() const {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir bin_;
    QString log_;
    QByteArray path_;
};

}  // namespace tavrel::testing
