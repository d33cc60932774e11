// The player commands against Audacious from Debian, on a session bus of the test's own: MPRIS for
// the transport commands, its own playlist interface for clear and add. It plays through SDL's
// dummy driver, so no sound card is needed.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <functional>
#include <unistd.h>

#include "player/player.h"
#include "tests/player/linux/realplayer.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

using testing::Eventually;
using testing::RealPlayer;

class Audacious : public RealPlayer {
protected:
    const QString kName = QStringLiteral("org.mpris.MediaPlayer2.audacious");

    void SetUp() override {
        RealPlayer::SetUp();
        if (HasFatalFailure()) return;
        // The first start writes the plugin registry; SDL then becomes its one enabled output.
        ASSERT_TRUE(StartPlayer(QStringLiteral("audacious"), {u"--headless"_s}, kName));
        Audtool({u"shutdown"_s});
        ASSERT_TRUE(player_.waitForFinished(10000));
        EnableOnlySdlOutput();
        ASSERT_TRUE(StartPlayer(QStringLiteral("audacious"), {u"--headless"_s}, kName));
    }

    void EnableOnlySdlOutput() {
        QFile registry(playerHome_ + QStringLiteral("/.config/audacious/plugin-registry"));
        ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
        QByteArrayList lines = registry.readAll().split('\n');
        registry.close();
        QByteArray section;
        for (QByteArray& line : lines) {
            if (line.contains(" /")) section = line;  // "<kind> <plugin file>" opens each entry
            if (line.startsWith("enabled ") && section.startsWith("output "))
                line = section.contains("sdlout") ? "enabled 1" : "enabled 0";
        }
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        registry.write(lines.join('\n'));
    }

    QString Audtool(const QStringList& arguments) const {
        QProcess audtool;
        audtool.setProcessEnvironment(Environment());
        audtool.start(QStringLiteral("audtool"), arguments);
        audtool.waitForFinished(10000);
        return QString::fromUtf8(audtool.readAllStandardOutput()).trimmed();
    }

    // The playlist as file names, in order.
    QStringList Playlist() const {
        QStringList files;
        const int length = Audtool({u"playlist-length"_s}).toInt();
        for (int i = 1; i <= length; ++i) files.append(Audtool({u"playlist-song-filename"_s, QString::number(i)}));
        return files;
    }

    QString Name(std::size_t i) const { return QFile::decodeName(files_[i].c_str()); }
};

TEST_F(Audacious, PlayOnceAddClearAndTheTransportCommands) {
    using Texts = QStringList;
    PlayOnce({3});  // something playing before
    ASSERT_EQ(Eventually<QString>([&] { return Audtool({u"current-song-filename"_s}); }, Name(3)), Name(3));

    PlayOnce({0, 1, 2});
    EXPECT_EQ(Eventually<QString>([&] { return Audtool({u"playback-status"_s}); }, u"playing"_s), u"playing"_s);
    EXPECT_EQ(Playlist(), (Texts{Name(0), Name(1), Name(2)}));
    EXPECT_EQ(Audtool({u"current-song-filename"_s}), Name(0));

    // Adding appends without disturbing what plays.
    PlayerAddFile(kNoWindow, files_[3]);
    EXPECT_EQ(Eventually<Texts>([&] { return Playlist(); }, {Name(0), Name(1), Name(2), Name(3)}),
              (Texts{Name(0), Name(1), Name(2), Name(3)}));
    EXPECT_EQ(Audtool({u"current-song-filename"_s}), Name(0));

    CheckTransportCommands({[&] { return Audtool({u"current-song-filename"_s}); }, Name(0), Name(1),
                            [&] { return Audtool({u"playback-status"_s}); }, u"paused"_s, u"playing"_s, u"stopped"_s});

    PlayerClearList();
    EXPECT_EQ(Eventually<QString>([&] { return Audtool({u"playlist-length"_s}); }, u"0"_s), u"0"_s);
}

}  // namespace
}  // namespace tavrel
