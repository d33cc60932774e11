// tavrel-peer run as a program: its help, its version, what it refuses and how, and that it ends
// with its bus.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "version.h"

namespace {

using namespace Qt::StringLiterals;

struct PeerRun {
    int exitCode = -1;
    QByteArray out, err;
};

PeerRun RunPeer(const QStringList& arguments) {
    QProcess peer;
    peer.start(QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-peer/tavrel-peer"), arguments);
    PeerRun run;
    if (!peer.waitForFinished(10000)) {
        peer.kill();
        peer.waitForFinished();
        return run;
    }
    run.exitCode = peer.exitCode();
    run.out = peer.readAllStandardOutput();
    run.err = peer.readAllStandardError();
    return run;
}

TEST(TavrelPeer, HelpAndVersion) {
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const PeerRun run = RunPeer({help});
        EXPECT_EQ(run.exitCode, 0) << help.toStdString();
        EXPECT_TRUE(run.out.startsWith("usage: tavrel-peer [--] CLASS [--delay-ms N | --hang]\n"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("--version")) << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty());
    }
    const PeerRun version = RunPeer({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.toStdString(), "tavrel-peer " TAVREL_VERSION "\n");
    EXPECT_TRUE(version.err.isEmpty());
}

TEST(TavrelPeer, RefusesBadArguments) {
    const struct {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{u"--"_s}, 2},
        {{u"--bogus"_s}, 2},
        {{u"--version"_s, u"SCMPX"_s}, 2},
        {{u"SCMPX"_s, u"--delay-ms"_s}, 2},
        {{u"SCMPX"_s, u"--delay-ms"_s, u"soon"_s}, 2},
        {{u"SCMPX"_s, u"--delay-ms"_s, u"-5"_s}, 2},
        {{u"SCMPX"_s, u"--delay-ms"_s, u"3600001"_s}, 2},
        {{u"SCMPX"_s, u"--slow"_s}, 2},
        {{u"SCMPX"_s, u"--hang"_s, u"--hang"_s}, 2},
        {{QString(300, QLatin1Char('a'))}, 1},  // too long for a bus name
        {{u"--"_s, QString(300, QLatin1Char('-'))}, 1},
    };
    for (const auto& c : cases) {
        const PeerRun run = RunPeer(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.isEmpty());
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.startsWith("usage: tavrel-peer")) << run.err.toStdString();
        }
    }
}

TEST(TavrelPeer, EndsWhenItsBusGoesAway) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(daemon.readLine().trimmed()));
    QProcess peer;
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-peer/tavrel-peer"), {QStringLiteral("Winamp v1.x")});
    ASSERT_TRUE(peer.waitForReadyRead(10000));
    EXPECT_EQ(peer.readLine(), "ready\n");

    daemon.kill();
    daemon.waitForFinished(5000);
    EXPECT_TRUE(peer.waitForFinished(5000));
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer.exitCode(), 1);
    EXPECT_TRUE(peer.readAllStandardError().contains("bus went away"));
    if (peer.state() != QProcess::NotRunning) peer.kill();
}

}  // namespace
