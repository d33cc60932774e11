// tavrel-peer run as a program: what it refuses and how, and that it ends with its bus.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace {

TEST(TavrelPeer, RefusesBadArguments) {
    const struct {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{"SCMPX", "--delay-ms"}, 2},
        {{"SCMPX", "--delay-ms", "soon"}, 2},
        {{"SCMPX", "--delay-ms", "-5"}, 2},
        {{"SCMPX", "--slow"}, 2},
        {{QString(300, QLatin1Char('a'))}, 1},  // too long for a bus name
    };
    for (const auto& c : cases) {
        QProcess peer;
        peer.start(QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-peer/tavrel-peer"), c.arguments);
        ASSERT_TRUE(peer.waitForFinished(10000));
        EXPECT_EQ(peer.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(peer.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(peer.readAllStandardError().isEmpty());
    }
}

TEST(TavrelPeer, EndsWhenItsBusGoesAway) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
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
