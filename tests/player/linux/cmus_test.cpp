// The player commands against cmus from Debian, on a session bus of the test's own: its play
// queue through cmus-remote, MPRIS for the transport commands. cmus is a terminal program: it
// runs on a terminal of its own (script), and plays through libao's null driver.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <filesystem>
#include <QToolBar>

#include "mainwindow/tavrelfrm.h"
#include "tests/player/linux/playercases.h"

namespace tavrel {
namespace {

using testing::Eventually;

class Cmus : public testing::PlayerCases {
protected:
    const QString kName = QStringLiteral("org.mpris.MediaPlayer2.cmus");

    void SetUp() override {
        PlayerCases::SetUp();
        if (HasFatalFailure()) return;
        const QString config = playerHome_ + QStringLiteral("/.config/cmus");
        ASSERT_TRUE(QDir().mkpath(config));
        QFile rc(config + QStringLiteral("/rc"));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("set output_plugin=ao\nset dsp.ao.driver=null\n");
        rc.close();
        player_.setProcessEnvironment(TerminalEnvironment());
        player_.setStandardOutputFile(QProcess::nullDevice());
        player_.setStandardErrorFile(QProcess::nullDevice());
        player_.start(QStringLiteral("script"), {QStringLiteral("-qfc"), QStringLiteral("cmus"), QStringLiteral("/dev/null")});
        ASSERT_TRUE(player_.waitForStarted(10000));
        const QDBusConnection bus = bus_.Connection();
        ASSERT_TRUE(Eventually<bool>([&] { return bus.interface()->isServiceRegistered(kName).value(); }, true));
        ASSERT_TRUE(Eventually<bool>([&] { return !Remote({QStringLiteral("-Q")}).isEmpty(); }, true));
    }

    void TearDown() override {
        Remote({QStringLiteral("-C"), QStringLiteral("quit")});
        player_.waitForFinished(5000);
        PlayerCases::TearDown();
    }

    QProcessEnvironment TerminalEnvironment() const {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        return env;
    }

    QStringList Remote(const QStringList& arguments) const {
        QProcess remote;
        remote.setProcessEnvironment(TerminalEnvironment());
        remote.start(QStringLiteral("cmus-remote"), arguments);
        remote.waitForFinished(5000);
        return QString::fromUtf8(remote.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString Line(const char* key) const {
        const QString prefix = QLatin1String(key) + QLatin1Char(' ');
        for (const QString& line : Remote({QStringLiteral("-Q")}))
            if (line.startsWith(prefix)) return line.mid(prefix.size());
        return {};
    }

    QString Status() const {
        const QString status = Line("status");
        return status.isEmpty() ? status : status.left(1).toUpper() + status.mid(1);
    }

    // What it will play: the track it plays, then its queue.
    QStringList List() const {
        QStringList list;
        if (Status() != QLatin1String("Stopped")) list.append(Line("file"));
        return list + Remote({QStringLiteral("-C"), QStringLiteral("save -q -")});
    }
};

TEST_F(Cmus, EveryCommandDoesWhatItSays) {
    testing::PlayerWays ways;
    ways.previousInList = false;
    CheckCommands({[&] { return Status(); }, [&] { return Line("file"); }, [&] { return List(); }}, ways);
}

// A name holding a line break is never handed over: what follows the break would reach cmus as a
// command of its own (here one that stops it).
TEST_F(Cmus, ANameWithALineBreakIsNotHandedOver) {
    const std::string odd = files_[0].substr(0, files_[0].rfind('/')) + "/a\nplayer-stop";
    ASSERT_TRUE(QFile::copy(File(0), QString::fromStdString(odd)));
    PlayOnce({0});
    ASSERT_EQ(Eventually<QString>([&] { return Line("file") + u' ' + Status(); }, PlayingText(0)), PlayingText(0));
    {
        MessengerBurst burst;
        PlayerAddFile(kNoWindow, odd);
        PlayerAddFile(kNoWindow, files_[2]);
    }
    EXPECT_EQ(Eventually<QStringList>([&] { return List(); }, Files({0, 2})), Files({0, 2}));
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
}

// A name that is no UTF-8 (Shift-JIS bytes on a UTF-8 disk) reaches cmus as its bytes: that file
// plays, not the one a reading of the name as text would make of it, and the rest is queued.
TEST_F(Cmus, ANameThatIsNoUtf8PlaysAsItIs) {
    const std::string folder = files_[0].substr(0, files_[0].rfind('/'));
    const std::string odd = folder + "/05 \x93\xfa.mp3";
    std::filesystem::copy_file(files_[0], odd);
    // What a reading of that name as text makes of it.
    std::filesystem::copy_file(files_[1], folder + "/05 \xef\xbf\xbd\xef\xbf\xbd.mp3");
    // The temporary folder's own clean-up reads names as UTF-8 text.
    const auto removeOdd = qScopeGuard([&] { std::filesystem::remove(odd); });
    // What cmus-remote prints, as bytes.
    const auto raw = [&](const QStringList& arguments) {
        QProcess remote;
        remote.setProcessEnvironment(TerminalEnvironment());
        remote.start(QStringLiteral("cmus-remote"), arguments);
        remote.waitForFinished(5000);
        return remote.readAllStandardOutput();
    };
    const auto playing = [&] {
        const QByteArray status = raw({QStringLiteral("-Q")});
        const qsizetype at = status.indexOf("\nfile ");
        return at < 0 ? QByteArray() : status.mid(at + 6, status.indexOf('\n', at + 1) - at - 6);
    };
    {
        MessengerBurst burst;
        PlayerClearList();
        PlayerAddFile(kNoWindow, odd);
        PlayerAddFile(kNoWindow, files_[2]);
        PlayerPlay();
    }
    EXPECT_EQ(Eventually<QByteArray>(playing, QByteArray::fromStdString(odd)), QByteArray::fromStdString(odd));
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    EXPECT_EQ(raw({QStringLiteral("-C"), QStringLiteral("save -q -")}), QByteArray::fromStdString(files_[2] + "\n"));
}

// 次の曲へ from the toolbar, clicked, as from the menu: both the same action, each one track on,
// whether cmus plays from the queue Tavrel filled or from its own library.
TEST_F(Cmus, NextFromTheToolbarAsFromTheMenu) {
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget* button = w.ToolBar->widgetForAction(w.cmdNext);
    ASSERT_NE(button, nullptr);
    const auto at = [&] { return Line("file") + u' ' + Status(); };
    for (const bool fromLibrary : {false, true}) {
        SCOPED_TRACE(fromLibrary ? "its library" : "the queue");
        if (fromLibrary) {
            {
                MessengerBurst burst;
                PlayerClearList();
            }
            for (std::size_t i = 0; i < 4; ++i) Remote({QStringLiteral("-l"), File(i)});
            ASSERT_EQ(Eventually<int>([&] { return int(Remote({QStringLiteral("-C"), QStringLiteral("save -l -")}).size()); }, 4), 4);
            Remote({QStringLiteral("-C"), QStringLiteral("view 2"), QStringLiteral("win-top"), QStringLiteral("win-activate")});
        } else {
            PlayOnce({0, 1, 2, 3});
        }
        ASSERT_EQ(Eventually<QString>(at, PlayingText(0)), PlayingText(0));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(Eventually<QString>(at, PlayingText(1)), PlayingText(1));
        w.mnuNext->trigger();
        EXPECT_EQ(Eventually<QString>(at, PlayingText(2)), PlayingText(2));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(Eventually<QString>(at, PlayingText(3)), PlayingText(3));
    }
}

}  // namespace
}  // namespace tavrel
