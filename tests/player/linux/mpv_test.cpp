// The player commands against mpv with mpv-mpris from Debian, on a session bus of the test's
// own: its JSON IPC socket for the list and the state, MPRIS for next and previous; and what is
// left without the socket. mpv plays through its null audio output, which keeps time.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/player/linux/playercases.h"

namespace tavrel {
namespace {

using testing::Eventually;

class Mpv : public testing::PlayerCases {
protected:
    const QString kName = QStringLiteral("org.mpris.MediaPlayer2.mpv");

    bool Start(bool withSocket) {
        socket_ = playerHome_ + QStringLiteral("/mpv.sock");
        QStringList arguments{QStringLiteral("--idle=yes"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
                              QStringLiteral("--no-terminal")};
        if (withSocket) arguments.append(QStringLiteral("--input-ipc-server=") + socket_);
        return StartPlayer(QStringLiteral("mpv"), arguments, kName);
    }

    // One request on a connection of the test's own.
    QJsonValue Ask(const QJsonArray& command) const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        QJsonValue data;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const QByteArray request =
                QJsonDocument(QJsonObject{{QStringLiteral("command"), command}, {QStringLiteral("request_id"), 7}})
                    .toJson(QJsonDocument::Compact) +
                '\n';
            if (::write(fd, request.constData(), static_cast<std::size_t>(request.size())) == request.size()) {
                QByteArray got;
                pollfd wait{fd, POLLIN, 0};
                char chunk[65536];
                bool found = false;
                while (!found && ::poll(&wait, 1, 3000) > 0) {
                    const ssize_t n = ::read(fd, chunk, sizeof chunk);
                    if (n <= 0) break;
                    got.append(chunk, n);
                    for (const QByteArray& line : got.split('\n')) {
                        const QJsonObject answer = QJsonDocument::fromJson(line).object();
                        if (answer.value(QStringLiteral("request_id")).toInt() == 7) {
                            data = answer.value(QStringLiteral("data"));
                            found = true;
                        }
                    }
                }
            }
        }
        ::close(fd);
        return data;
    }
    QJsonValue Get(const char* property) const {
        return Ask({QStringLiteral("get_property"), QLatin1String(property)});
    }

    using RealPlayer::Status;
    QString Status() const {
        if (Get("idle-active").toBool(true)) return QStringLiteral("Stopped");
        return Get("pause").toBool() ? QStringLiteral("Paused") : QStringLiteral("Playing");
    }
    QStringList List() const {
        QStringList list;
        for (const QJsonValue& entry : Get("playlist").toArray())
            list.append(entry.toObject().value(QStringLiteral("filename")).toString());
        return list;
    }

    // What mpv-mpris shows: the track's URL as a path, and whether it moves.
    QString MprisTrack() const {
        QVariantMap metadata;
        Property(kName, "org.mpris.MediaPlayer2.Player", "Metadata").value<QDBusArgument>() >> metadata;
        const QString url = metadata.value(QStringLiteral("xesam:url")).toString();
        return url.isEmpty() ? QString() : QUrl(url).toLocalFile();
    }
    qlonglong Position() const { return Property(kName, "org.mpris.MediaPlayer2.Player", "Position").toLongLong(); }

    QString socket_;
};

TEST_F(Mpv, EveryCommandDoesWhatItSays) {
    ASSERT_TRUE(Start(true));
    CheckCommands({[&] { return Status(); }, [&] { return Get("path").toString(); }, [&] { return List(); }});
}

// mpv opens its socket in a thread of its own, beside the one that puts it on the bus, so a command
// may come before it listens: the socket is looked for again at the next. Here mpv listens only
// once the test tells it to, through a connection given to it at its start.
TEST_F(Mpv, ASocketThatListensLateIsTakenAtTheNextCommand) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    const QString folder = playerHome_ + QStringLiteral("/later");
    socket_ = folder + QStringLiteral("/mpv.sock");
    ASSERT_TRUE(StartPlayer(QStringLiteral("mpv"),
                            {QStringLiteral("--idle=yes"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
                             QStringLiteral("--no-terminal"), QStringLiteral("--input-ipc-server=") + socket_,
                             QStringLiteral("--input-ipc-client=fd://") + QString::number(pair[1])},
                            kName));
    ::close(pair[1]);
    PlayerAddFile(kNoWindow, files_[0]);  // no socket yet: there is no way to append

    // Told to listen: the server is set anew (to none, then to its path), now that its folder is there.
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto tell = [&](const QString& value) {
        const QByteArray request =
            QJsonDocument(QJsonObject{{QStringLiteral("command"),
                                       QJsonArray{QStringLiteral("set_property"), QStringLiteral("input-ipc-server"), value}}})
                .toJson(QJsonDocument::Compact) +
            '\n';
        ASSERT_EQ(::write(pair[0], request.constData(), static_cast<std::size_t>(request.size())), request.size());
    };
    tell(QString());
    tell(socket_);
    ASSERT_TRUE(testing::WaitUntil([&] { return Get("idle-active").isBool(); })) << "mpv did not listen";

    PlayerAddFile(kNoWindow, files_[1]);
    EXPECT_EQ(List(), Files({1}));
    ::close(pair[0]);
}

// Without the socket there is no way to append: play-once plays its first file alone, an add
// hands nothing over (OpenUri would replace mpv's list and play the file at once), and pause
// still pauses an mpv that its MPRIS says is stopped.
TEST_F(Mpv, WithoutItsSocket) {
    ASSERT_TRUE(Start(false));
    PlayOnce({2, 0, 1});
    ASSERT_EQ(Eventually<QString>([&] { return MprisTrack(); }, File(2)), File(2));
    Add({3});
    QThread::msleep(500);
    EXPECT_EQ(MprisTrack(), File(2));
    PlayerPause();
    EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, QStringLiteral("Paused")), QStringLiteral("Paused"));
    const qlonglong at = Position();
    QThread::msleep(300);
    EXPECT_EQ(Position(), at);
    PlayerPause();
    EXPECT_EQ(Eventually<bool>([&] { return Position() > at; }, true), true);
    PlayerClearList();  // mpv's own stop: playlist emptied
    EXPECT_EQ(Eventually<QString>([&] { return MprisTrack(); }, QString()), QString());
    PlayerPause();      // a stopped mpv stays stopped
    QThread::msleep(300);
    EXPECT_EQ(Status(kName), QStringLiteral("Stopped"));
}

}  // namespace
}  // namespace tavrel
