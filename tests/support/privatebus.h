// A session bus of a test's or a benchmark's own, which any user may join.
#pragma once

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <utility>

namespace tavrel::testing {

// A dbus-daemon of the test's own; the player and the program meet on it. Any user may connect,
// so that a player that refuses root can run as another user beside a test that runs as root.
class PrivateBus {
public:
    // `name` names the program's connection to it.
    explicit PrivateBus(QString name = QStringLiteral("tavrel-player-test")) : name_(std::move(name)) {
        QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFileDevice::ExeOther);
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write("<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" + QFile::encodeName(dir_.path()) +
                     "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n    <allow user=\"*\"/>\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(10000)) address_ = QString::fromLatin1(daemon_.readLine().trimmed());
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(name_);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    const QString& Address() const { return address_; }
    QDBusConnection Connection() const { return QDBusConnection::connectToBus(address_, name_); }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString name_;
};

}  // namespace tavrel::testing
