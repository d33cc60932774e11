// The player commands against Strawberry and Clementine from Debian, on a session bus of the
// test's own: their command line's remote options for the playlist, MPRIS for the rest. They run
// on Qt's offscreen platform and play through GStreamer's automatic output, which falls back to a
// sink that keeps time when there is no sound card.
//
// Their MPRIS cannot list the playlist (Strawberry fails to read its Tracks, Clementine lists
// nothing), so the list is read as a user would find it: from its first track, next after next.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <filesystem>
#include <iostream>

#include "mainwindow/tavrelfrm.h"
#include "tests/player/linux/playercases.h"

namespace tavrel {
namespace {

using testing::Eventually;
using testing::PlayerShows;

struct HandOverPlayer {
    const char* program;
    const char* busName;
    bool addWhileStoppedPlays;
};

class HandOver : public testing::PlayerCases, public ::testing::WithParamInterface<HandOverPlayer> {
protected:
    void SetUp() override {
        PlayerCases::SetUp();
        if (HasFatalFailure()) return;
        name_ = QLatin1String(GetParam().busName);
        ASSERT_TRUE(StartPlayerIn(QLatin1String(GetParam().program), name_));
    }

    bool StartPlayerIn(const QString& program, const QString& name) {
        QDir().mkpath(playerHome_ + QStringLiteral("/tmp"));
        const QString errors = playerHome_ + QStringLiteral("/player-errors.txt");
        const QDBusConnection bus = bus_.Connection();
        // Now and then a Strawberry started right after another has ended leaves at once, as if
        // it had handed over to a running one; started again, it stays. Three starts at most.
        for (int start = 0; start < 3; ++start) {
            player_.setProcessEnvironment(WithOffscreen());
            player_.setStandardOutputFile(QProcess::nullDevice());
            player_.setStandardErrorFile(errors);
            player_.start(program, {});
            if (!player_.waitForStarted(10000)) return false;
            // A first start makes the player's database and settings: on a busy machine that
            // took Strawberry over eight seconds.
            testing::WaitUntil(
                [&] { return player_.state() != QProcess::Running || bus.interface()->isServiceRegistered(name).value(); },
                30000);
            if (player_.state() == QProcess::Running) return bus.interface()->isServiceRegistered(name).value();
            QFile log(errors);
            const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
            std::cerr << program.toStdString() << " ended at its start (exit " << player_.exitCode()
                      << "); it said:\n" << said.toStdString() << "\n";
        }
        return false;
    }

    // Offscreen, and with a temporary folder of its own: the running instance is found through a
    // socket and a shared-memory key file there, so another test's player (another user's run
    // on the same machine) is never taken for this one.
    QProcessEnvironment WithOffscreen() const {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), playerHome_ + QStringLiteral("/tmp"));
        return env;
    }

    // The player's own command line, as a user would run it beside the running player.
    void Own(const QStringList& arguments) {
        QProcess own;
        own.setProcessEnvironment(WithOffscreen());
        own.start(QLatin1String(GetParam().program), arguments);
        ASSERT_TRUE(own.waitForFinished(10000));
    }

    void Call(const char* method) {
        const QDBusMessage call = QDBusMessage::createMethodCall(name_, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                                 QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                                 QLatin1String(method));
        bus_.Connection().call(call, QDBus::Block, 5000);
    }

    QString Current() const {
        QVariantMap metadata;
        Property(name_, "org.mpris.MediaPlayer2.Player", "Metadata").value<QDBusArgument>() >> metadata;
        const QString url = metadata.value(QStringLiteral("xesam:url")).toString();
        return url.isEmpty() ? QString() : QUrl(url).toLocalFile();
    }

    // From the first track, next after next, until the player stops at the end.
    QStringList Walk() {
        QStringList tracks;
        Own({QStringLiteral("--play-track"), QStringLiteral("0")});
        const auto playing = [&] { return Status(name_) == QLatin1String("Playing") && !Current().isEmpty(); };
        if (!testing::WaitUntil(playing, 1500)) return tracks;
        tracks.append(Current());
        while (tracks.size() < 10) {
            Call("Next");
            // On its way to the next track a player may show none for a moment: that is no track.
            QString next;
            const auto moved = [&] {
                next = Current();
                return !next.isEmpty() && next != tracks.back();
            };
            testing::WaitUntil([&] { return moved() || Status(name_) == QLatin1String("Stopped"); }, 3000);
            if (Status(name_) == QLatin1String("Stopped") || !moved()) break;  // at the end
            tracks.append(next);
        }
        return tracks;
    }

    QString name_;
};

TEST_P(HandOver, EveryCommandDoesWhatItSays) {
    CheckCommands({[&] { return Status(name_); }, [&] { return Current(); }, [&] { return Walk(); },
                   [&] { return Property(name_, "org.mpris.MediaPlayer2.Player", "Position").toLongLong(); }},
                  {GetParam().addWhileStoppedPlays});
}

// Fifty rows in one burst reach the player in table order through one hand-over.
TEST_P(HandOver, ABurstKeepsTheTableOrder) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < 50; ++i) rows.push_back((i * 7) % 4);
    {
        MessengerBurst burst;
        PlayerClearList();
        for (std::size_t row : rows) PlayerAddFile(kNoWindow, files_[row]);
        PlayerPlay();
    }
    EXPECT_EQ(Eventually<QString>([&] { return Current(); }, File(rows[0])), File(rows[0]));
    QStringList expected;
    for (std::size_t i = 0; i < 10; ++i) expected.append(File(rows[i]));
    EXPECT_EQ(Walk(), expected);  // the walk reads the first ten
}

// A name that is no UTF-8 (Shift-JIS bytes on a UTF-8 disk) does not survive the players' reading
// of their command line, as a path or as a URL: they would take it for the name with replacement
// characters, another file. So that file is not handed over; the rest of the selection is.
TEST_P(HandOver, ANameThatIsNoUtf8IsNotHandedOver) {
    const std::string folder = files_[0].substr(0, files_[0].rfind('/'));
    const std::string odd = folder + "/05 \x93\xfa.mp3";
    std::filesystem::copy_file(files_[0], odd);
    // What a reading of that name as text makes of it.
    std::filesystem::copy_file(files_[1], folder + "/05 \xef\xbf\xbd\xef\xbf\xbd.mp3");
    // The temporary folder's own clean-up reads names as UTF-8 text.
    const auto removeOdd = qScopeGuard([&] { std::filesystem::remove(odd); });
    {
        MessengerBurst burst;
        PlayerClearList();
        PlayerAddFile(kNoWindow, odd);
        PlayerAddFile(kNoWindow, files_[2]);
        PlayerPlay();
    }
    EXPECT_EQ(Eventually<QString>([&] { return Current(); }, File(2)), File(2));
    EXPECT_EQ(Walk(), Files({2}));
}

// The window, as a user drives it: the folder listed, every row chosen with Ctrl+A and the
// toolbar's 選択ファイルの再生 clicked, then two rows clicked and the toolbar's add: the player gets
// them in the table's order, one hand-over each, and the window answers right after each click.
TEST_P(HandOver, TheWindowsToolbar) {
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const std::string folder = files_[0].substr(0, files_[0].rfind('/'));
    w.ShowFileList(folder);
    ASSERT_EQ(w.RightView->Items()->Count(), 4);
    QStringList order;
    for (int row = 0; row < 4; ++row) order.append(File(std::size_t(w.RightView->Items()->Item(row)->Data())));
    w.RightView->setFocus();
    QTest::keyClick(w.RightView, Qt::Key_A, Qt::ControlModifier);
    QElapsedTimer blocked;
    blocked.start();
    QTest::mouseClick(w.ToolBar->widgetForAction(w.cmdPlayOnce), Qt::LeftButton);
    EXPECT_LT(blocked.elapsed(), 1000);
    // The add below is one made while it plays: a player that names its first track before it
    // plays it (Clementine, loaded) would take it for an add while stopped and play the files.
    const QString playing = order[0] + QStringLiteral(" Playing");
    EXPECT_EQ(Eventually<QString>([&] { return Current() + u' ' + Status(name_); }, playing), playing);

    const auto rowAt = [&](int row) { return w.RightView->visualRect(w.RightView->model()->index(row, 0)).center(); };
    QTest::mouseClick(w.RightView->viewport(), Qt::LeftButton, {}, rowAt(3));
    QTest::mouseClick(w.RightView->viewport(), Qt::LeftButton, Qt::ControlModifier, rowAt(1));
    blocked.restart();
    QTest::mouseClick(w.ToolBar->widgetForAction(w.cmdAddList), Qt::LeftButton);
    EXPECT_LT(blocked.elapsed(), 1000);
    EXPECT_EQ(Current(), order[0]);
    const QStringList added = order + QStringList{order[1], order[3]};
    EXPECT_EQ(Walk(), added);
}

INSTANTIATE_TEST_SUITE_P(Players, HandOver,
                         ::testing::Values(HandOverPlayer{"strawberry", "org.mpris.MediaPlayer2.strawberry", false},
                                           HandOverPlayer{"clementine", "org.mpris.MediaPlayer2.clementine", true}),
                         [](const ::testing::TestParamInfo<HandOverPlayer>& param) {
                             return std::string(param.param.program);
                         });

}  // namespace
}  // namespace tavrel
