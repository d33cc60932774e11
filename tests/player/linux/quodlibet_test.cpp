// The player commands against Quod Libet from Debian, on a session bus and an X server of the
// test's own, playing into GStreamer's fakesink (its own output setting): its queue and transport
// through its control FIFO, read back through its own bus name and its command line's
// --print-queue. Its MPRIS plug-in stays off, as it is by default.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolBar>
#include <fcntl.h>

#include "mainwindow/tavrelfrm.h"

#include "tests/player/linux/playercases.h"
#include "tests/player/linux/realplayer.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

using testing::Eventually;

class QuodLibet : public testing::PlayerCases {
protected:
    const QString kName = u"net.sacredchao.QuodLibet"_s;
    // No track may end while a case reads the queue: Quod Libet would take the next from it.
    int TrackSeconds() const override { return 60; }

    void SetUp() override {
        PlayerCases::SetUp();
        if (HasFatalFailure()) return;
        // Quod Libet's settings: a null output that keeps time (so a track plays for as long as
        // it lasts), and a library folder, so that it asks nothing at its first start.
        const QString folder = playerHome_ + u"/.config/quodlibet"_s;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(playerHome_ + u"/library"_s));
        QFile config(folder + u"/config"_s);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[player]\ngst_pipeline = fakesink sync=true\n[settings]\nscan = " +
                     QFile::encodeName(playerHome_) + "/library\n");
        config.close();
        ASSERT_TRUE(StartDisplay());
        ASSERT_TRUE(StartPlayer(u"quodlibet"_s, {}, kName));
        // It takes requests once its FIFO is there and its command line reaches it.
        ASSERT_TRUE(Eventually<bool>([&] { return Queue().has_value(); }, true));
    }

    QDBusMessage Call(const char* method) const {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(kName, u"/net/sacredchao/QuodLibet"_s, kName, QLatin1String(method));
        return bus_.Connection().call(call, QDBus::Block, 5000);
    }

    QMap<QString, QString> Song() const {
        const QDBusMessage reply = Call("CurrentSong");
        QMap<QString, QString> song;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == u"a{ss}"_s)
            reply.arguments().front().value<QDBusArgument>() >> song;
        return song;
    }
    QString Current() const { return Song().value(u"~filename"_s); }
    qint64 PositionMs() const {
        const QDBusMessage reply = Call("GetPosition");
        return reply.type() == QDBusMessage::ReplyMessage ? qint64(reply.arguments().front().toUInt()) : -1;
    }
    // Quod Libet's stop pauses a song at its start; with no song it is stopped too.
    QString State() const {
        const QDBusMessage playing = Call("IsPlaying");
        if (playing.type() != QDBusMessage::ReplyMessage) return {};
        if (playing.arguments().front().toBool()) return u"Playing"_s;
        return Song().isEmpty() || PositionMs() == 0 ? u"Stopped"_s : u"Paused"_s;
    }
    // Its queue, as its own command line prints it (a file URL a line), as the paths' bytes.
    std::optional<QByteArrayList> QueueBytes() const {
        QProcess print;
        print.setProcessEnvironment(Environment());
        print.start(u"quodlibet"_s, {u"--print-queue"_s});
        if (!print.waitForFinished(10000) || print.exitCode() != 0) return std::nullopt;
        QByteArrayList files;
        for (const QByteArray& line : print.readAllStandardOutput().split('\n')) {
            if (line.isEmpty()) continue;
            if (!line.startsWith("file://")) return std::nullopt;
            files.append(QByteArray::fromPercentEncoding(line.mid(7)));
        }
        return files;
    }
    std::optional<QStringList> Queue() const {
        const std::optional<QByteArrayList> bytes = QueueBytes();
        if (!bytes) return std::nullopt;
        QStringList files;
        for (const QByteArray& file : *bytes) files.append(QFile::decodeName(file));
        return files;
    }
    // What it will play: the song it is at, then its queue.
    QStringList List() const {
        QStringList list;
        if (State() != u"Stopped"_s) list.append(Current());
        return list + Queue().value_or(QStringList{u"no answer"_s});
    }
    testing::PlayerShows Shows() const {
        return {[&] { return State(); }, [&] { return Current(); }, [&] { return List(); },
                [&] { return PositionMs() * 1000; }};
    }
};

TEST_F(QuodLibet, EveryCommandDoesWhatItSays) {
    // Its queue forgets what it played: previous goes back in its own song list.
    testing::PlayerWays ways;
    ways.previousInList = false;
    CheckCommands(Shows(), ways);
}

// A burst of fifty rows while it plays, names holding what its requests could be cut at (a comma
// splits --enqueue-files' list, a line break ends a request of its command line), and what is no
// file or no audio among them: every file is queued, whole and in table order; the rest are not
// handed over, and what plays goes on. A name that is no UTF-8 arrives as its bytes.
TEST_F(QuodLibet, ABurstArrivesWholeAndInOrder) {
    PlayOnce({0});
    ASSERT_EQ(Eventually<QString>([&] { return Current() + u' ' + State(); }, PlayingText(0)), PlayingText(0));
    const QByteArray folder = QFile::encodeName(home_.path()) + "/music/";
    std::vector<std::string> rows;
    QByteArrayList expected;
    const auto copy = [&](const QString& from, const QByteArray& to) {
        QFile source(from), target;
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        target.write(source.readAll());
    };
    // A name that is no UTF-8 (Shift-JIS on a UTF-8 disk) too: the FIFO takes bytes.
    for (const char* odd : {"a,b.mp3", "back\\slash.mp3", "line\nbreak.mp3", "enqueue-files x.mp3", "\x93\xfa.mp3"}) {
        rows.push_back((folder + odd).toStdString());
        copy(File(1), folder + odd);
        expected.append(folder + odd);
    }
    rows.push_back((folder + "missing.mp3").toStdString());
    rows.push_back(folder.chopped(1).toStdString());  // the folder itself
    // No audio in it: Quod Libet would queue it as an entry that breaks its queue.
    rows.push_back((folder + "broken.mp3").toStdString());
    {
        QFile broken(QFile::decodeName(rows.back().c_str()));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(5000, 'U'));
    }
    for (int i = 0; i < 50 - 8; ++i) {
        rows.push_back((folder + "copy " + QByteArray::number(i) + ".mp3").toStdString());
        copy(File(2), QByteArray::fromStdString(rows.back()));
        expected.append(QByteArray::fromStdString(rows.back()));
    }
    {
        MessengerBurst burst;
        for (const std::string& row : rows) PlayerAddFile(kNoWindow, row);
    }
    EXPECT_EQ(QueueBytes().value_or(QByteArrayList{}), expected);
    EXPECT_EQ(Current() + u' ' + State(), PlayingText(0));

    SCOPED_TRACE("play once of a name with a line break plays exactly it");
    {
        MessengerBurst burst;
        PlayerClearList();
        PlayerAddFile(kNoWindow, rows[2]);
        PlayerAddFile(kNoWindow, files_[3]);
        PlayerPlay();
    }
    const QString odd = QFile::decodeName(expected[2]) + u" Playing"_s;
    EXPECT_EQ(Eventually<QString>([&] { return Current() + u' ' + State(); }, odd), odd);
    EXPECT_EQ(Queue().value_or(QStringList{}), Files({3}));
}

// The toolbar's buttons, clicked as a person clicks them, while it plays a selection (previous
// goes back in Quod Libet's own song list, which the test does not order).
TEST_F(QuodLibet, TheToolbarDrivesIt) {
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto click = [&](QAction* action) {
        QWidget* button = w.ToolBar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto at = [&] { return Current() + u' ' + State(); };
    PlayOnce({0, 1, 2});
    ASSERT_EQ(Eventually<QString>(at, PlayingText(0)), PlayingText(0));
    const qint64 from = PositionMs();
    testing::WaitUntil([&] { return PositionMs() > from + 200; }, 8000);
    const struct {
        const char* button;
        QAction* action;
        QString expected;
    } steps[] = {
        {"pause", w.cmdPause, File(0) + u" Paused"_s},
        {"pause resumes", w.cmdPause, PlayingText(0)},
        {"next", w.cmdNext, PlayingText(1)},
        {"stop", w.cmdStop, File(1) + u" Stopped"_s},
        {"pause leaves it stopped", w.cmdPause, File(1) + u" Stopped"_s},
        {"play", w.cmdPlay, PlayingText(1)},
        {"clear", w.cmdClearList, File(1) + u" Stopped"_s},
        {"play with nothing queued plays nothing", w.cmdPlay, File(1) + u" Stopped"_s},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        click(step.action);
        EXPECT_EQ(Eventually<QString>(at, step.expected), step.expected);
    }
    QThread::msleep(300);
    EXPECT_EQ(at(), File(1) + u" Stopped"_s);
    EXPECT_EQ(Queue().value_or(QStringList{u"no answer"_s}), QStringList{});
}

}  // namespace
}  // namespace tavrel
