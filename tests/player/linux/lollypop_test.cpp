// The player commands against Lollypop from Debian, on a session bus and an X server of the
// test's own. Lollypop takes files from outside its library only as a new list handed over by its
// command line, which it plays at once: an add hands the whole list over again (see
// lollypopprofile.cpp). Its list is read by walking it with next, its state through MPRIS.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QScopeGuard>
#include <QUrl>
#include <filesystem>

#include "tests/player/linux/realplayer.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

using testing::Eventually;

class Lollypop : public testing::RealPlayer {
protected:
    const QString kName = u"org.mpris.MediaPlayer2.Lollypop"_s;
    int TrackSeconds() const override { return 600; }

    void SetUp() override {
        RealPlayer::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartDisplay());
        ASSERT_TRUE(StartPlayer(u"lollypop"_s, {}, kName));
    }

    QString Current() const {
        QVariantMap metadata;
        Property(kName, "org.mpris.MediaPlayer2.Player", "Metadata").value<QDBusArgument>() >> metadata;
        return metadata.value(u"xesam:url"_s).toString();
    }

    void Add(std::initializer_list<std::size_t> rows) {
        MessengerBurst burst;
        for (std::size_t row : rows) PlayerAddFile(kNoWindow, files_[row]);
    }
    // The tracks of its list, walked with next from the one it plays, sorted: Lollypop puts the
    // files it is handed in an order of its own.
    QStringList Walk(std::size_t count) {
        // Lollypop loads a list it is handed on its own time, after the hand-over has returned,
        // and says nothing when it is done; what it plays a moment later is that list's.
        QThread::msleep(1500);
        // It may say it plays before it says what (on a loaded machine, for over nine seconds
        // after a hand-over while stopped), and names no track for a moment now and then: each
        // track is the one it named when the wait ended.
        QString now;
        testing::WaitUntil([&] { return !(now = Current()).isEmpty(); }, 30000);
        QStringList seen{now};
        for (std::size_t i = 1; i < count; ++i) {
            const QString before = seen.back();
            PlayerNext();
            testing::WaitUntil([&] { return !(now = Current()).isEmpty() && now != before; }, 8000);
            seen.append(now);
        }
        seen.sort();
        return seen;
    }
    QStringList Urls(std::initializer_list<std::size_t> rows) const {
        QStringList urls;
        for (std::size_t row : rows) urls.append(Url(row));
        urls.sort();
        return urls;
    }
};

TEST_F(Lollypop, EveryCommandAsFarAsLollypopTakesFiles) {
    {
        SCOPED_TRACE("add while stopped: the rows are handed over, and Lollypop plays them");
        Add({0, 1});
        EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Playing"_s), u"Playing"_s);
    }
    {
        SCOPED_TRACE("add while playing keeps what was added before, in order");
        Add({2});
        EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Playing"_s), u"Playing"_s);
        EXPECT_EQ(Walk(3), Urls({0, 1, 2}));
    }
    {
        SCOPED_TRACE("play-once of three rows");
        PlayOnce({3, 1, 0});
        EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Playing"_s), u"Playing"_s);
        EXPECT_EQ(Walk(3), Urls({0, 1, 3}));
    }
    {
        SCOPED_TRACE("pause, resume, stop, and play again after the stop");
        PlayerPause();
        EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Paused"_s), u"Paused"_s);
        PlayerPause();
        EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Playing"_s), u"Playing"_s);
        PlayerStop();
        EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Stopped"_s), u"Stopped"_s);
        PlayerPause();
        QThread::msleep(500);
        EXPECT_EQ(Status(kName), u"Stopped"_s);
        PlayerPlay();
        EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Playing"_s), u"Playing"_s);
        QString now;
        testing::WaitUntil([&] { return !(now = Current()).isEmpty(); });
        EXPECT_TRUE(Urls({0, 1, 3}).contains(now)) << now.toStdString();
    }
    {
        SCOPED_TRACE("clear stops, and play then plays nothing");
        PlayerClearList();
        EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Stopped"_s), u"Stopped"_s);
        PlayerPlay();
        QThread::msleep(500);
        EXPECT_EQ(Status(kName), u"Stopped"_s);
    }
}

// A name that is no UTF-8 (Shift-JIS bytes on a UTF-8 disk) reaches Lollypop as its bytes, in
// its URL, which Lollypop cannot take (its library keeps names as UTF-8 text): that file is
// left out, no file of another name plays in its place, and the rest of the selection plays.
TEST_F(Lollypop, ANameThatIsNoUtf8NeverPlaysAnotherFile) {
    const std::string folder = files_[0].substr(0, files_[0].rfind('/'));
    const std::string odd = folder + "/05 \x93\xfa.mp3";
    std::filesystem::copy_file(files_[0], odd);
    // What a reading of that name as text makes of it.
    const std::string lossy = folder + "/05 \xef\xbf\xbd\xef\xbf\xbd.mp3";
    std::filesystem::copy_file(files_[1], lossy);
    // The temporary folder's own clean-up reads names as UTF-8 text.
    const auto removeOdd = qScopeGuard([&] { std::filesystem::remove(odd); });
    {
        MessengerBurst burst;
        PlayerAddFile(kNoWindow, odd);
        PlayerAddFile(kNoWindow, files_[2]);
    }
    EXPECT_EQ(Eventually<QString>([&] { return Current(); }, Url(2)), Url(2));
    EXPECT_EQ(Status(kName), u"Playing"_s);
    SCOPED_TRACE("nor is that other file next in its list");
    PlayerNext();
    QThread::msleep(1000);
    EXPECT_NE(Current(), QString::fromLatin1("file://" + QByteArray::fromStdString(lossy).toPercentEncoding("/")));
}

}  // namespace
}  // namespace tavrel
