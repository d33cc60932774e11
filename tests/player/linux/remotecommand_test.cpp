// Players' remote-control programs as the profiles run them: arguments as a list, in order per
// player, each waited for at most its time, and a player whose program hangs costing nothing once
// it counts as hung.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "player/linux/profilebase/remotecommand.h"
#include "tests/support/waituntil.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

const QProcessEnvironment kEnvironment = QProcessEnvironment::systemEnvironment();

TEST(RemoteCommands, ArgumentsReachTheProgramAsTheyAreAndItsEndTellsTheResult) {
    RemoteCommands remote;
    QByteArray output;
    // Nothing a shell would read into them: each arrives as one argument.
    EXPECT_TRUE(remote.Run(u":1.1"_s, u"printf"_s, {u"%s|"_s, u"a b"_s, u"$(touch x); rm -rf y"_s, u"*"_s, u"'\""_s},
                           kEnvironment, 2000, &output));
    EXPECT_EQ(output, QByteArray("a b|$(touch x); rm -rf y|*|'\"|"));
    EXPECT_FALSE(remote.Run(u":1.1"_s, u"false"_s, {}, kEnvironment, 2000, nullptr));
    EXPECT_FALSE(remote.Run(u":1.1"_s, u"tavrel-no-such-program"_s, {}, kEnvironment, 2000, nullptr));
    EXPECT_FALSE(remote.Run(u":1.1"_s, u"/nonexistent/bin/true"_s, {}, kEnvironment, 2000, nullptr));
}

// What a program reads goes as bytes (a name that is no UTF-8 among them), however long, and
// reaches a program that reads it only after its wait has ended.
TEST(RemoteCommands, WhatTheProgramReadsReachesItAsBytes) {
    RemoteCommands remote;
    QByteArray output;
    const QByteArray name("add -q /music/05 \x93\xfa.mp3\n");
    EXPECT_TRUE(remote.Run(u":1.1"_s, u"cat"_s, {}, kEnvironment, 2000, &output, &name));
    EXPECT_EQ(output, name);
    const QByteArray large(4 << 20, 'x');  // more than a pipe holds
    EXPECT_TRUE(remote.Run(u":1.1"_s, u"wc"_s, {u"-c"_s}, kEnvironment, 5000, &output, &large));
    EXPECT_EQ(output.trimmed(), QByteArray::number(large.size()));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(u"log"_s);
    EXPECT_FALSE(remote.Run(u":1.2"_s, u"sh"_s, {u"-c"_s, u"sleep 0.4; cat > \"$0\""_s, log}, kEnvironment, 100,
                            nullptr, &name));
    EXPECT_TRUE(remote.Run(u":1.2"_s, u"true"_s, {}, kEnvironment, 5000, nullptr));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), name);
}

TEST(RemoteCommands, ARequestThatOutlivesItsWaitStillComesBeforeTheNext) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(u"log"_s);
    RemoteCommands remote;
    QElapsedTimer elapsed;
    elapsed.start();
    // The test's own shell stands in for a slow remote-control program.
    EXPECT_FALSE(remote.Run(u":1.1"_s, u"sh"_s, {u"-c"_s, u"sleep 0.4; echo first >> \"$0\""_s, log}, kEnvironment,
                            100, nullptr));
    EXPECT_LT(elapsed.elapsed(), 300);
    // Another player's request does not wait for it.
    EXPECT_TRUE(remote.Run(u":1.2"_s, u"sh"_s, {u"-c"_s, u"echo other >> \"$0\""_s, log}, kEnvironment, 2000, nullptr));
    EXPECT_TRUE(remote.Run(u":1.1"_s, u"sh"_s, {u"-c"_s, u"echo second >> \"$0\""_s, log}, kEnvironment, 2000, nullptr));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("other\nfirst\nsecond\n"));
}

TEST(RemoteCommands, APlayerWhoseProgramHangsCostsNothingUntilItEnds) {
    RemoteCommands remote(std::chrono::milliseconds(300));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString gate = folder.filePath(u"gate"_s);
    // Runs until the gate file appears.
    const QStringList hangs{u"-c"_s, u"while [ ! -e \"$0\" ]; do sleep 0.05; done"_s, gate};
    EXPECT_FALSE(remote.Run(u":1.1"_s, u"sh"_s, hangs, kEnvironment, 100, nullptr));
    EXPECT_FALSE(remote.IsHung(u":1.1"_s));
    ASSERT_TRUE(testing::WaitUntil([&] { return remote.IsHung(u":1.1"_s); }, 2000));
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(remote.Run(u":1.1"_s, u"true"_s, {}, kEnvironment, 100, nullptr));
    EXPECT_LT(elapsed.elapsed(), 100);
    EXPECT_FALSE(remote.IsHung(u":1.2"_s));

    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(testing::WaitUntil([&] { return !remote.IsHung(u":1.1"_s); }, 2000));
    EXPECT_TRUE(remote.Run(u":1.1"_s, u"true"_s, {}, kEnvironment, 2000, nullptr));
}

}  // namespace
}  // namespace tavrel
