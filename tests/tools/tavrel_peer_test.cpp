// tavrel-peer run as a program: what it refuses and how.
#include <gtest/gtest.h>

#include <QProcess>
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

}  // namespace
