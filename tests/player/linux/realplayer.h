// What the tests against real Linux players share: a session bus of the test's own, a home of the
// player's own, MP3 files with real frames, and the player operations on that bus.
#pragma once

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <pwd.h>
#include <unistd.h>

#include "platform/qt/application.h"
#include "player/linux/dbusmessenger.h"
#include "player/messenger.h"
#include "player/player.h"
#include "tests/support/privatebus.h"
#include "tests/support/waituntil.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tavrel::testing {

// Waits for `probe` to give `expected`, a few seconds at most; returns what it gave last.
template <typename T>
T Eventually(const std::function<T()>& probe, const T& expected) {
    T got = probe();
    WaitUntil([&] { return (got = probe()) == expected; }, 8000);
    return got;
}

// Six seconds (or `seconds`) of silent MPEG-1 Layer III frames (32 kbit/s, 44.1 kHz, mono): real
// frames, so a player decodes and plays them for as long as a test needs.
inline void WriteSilentMp3(const QString& path, int seconds = 6) {
    QByteArray frame(104, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x10);
    frame[3] = char(0xC4);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 38.28 frames a second.
    for (int i = 0; i < seconds * 230 / 6; ++i) file.write(frame);
}

class RealPlayer : public ::testing::Test {
protected:
    // True for a player that refuses to run as root: a test run as root starts it as nobody.
    virtual bool RefusesRoot() const { return false; }
    // How long each test file plays.
    virtual int TrackSeconds() const { return 6; }

    void SetUp() override {
        ASSERT_FALSE(bus_.Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(home_.isValid());
        playerHome_ = home_.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(playerHome_ + QStringLiteral("/run")));
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const auto searchable = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::ExeOther;
        QFile::setPermissions(playerHome_ + QStringLiteral("/run"), ownerOnly);
        if (RefusesRoot() && getuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            runAs_ = {QStringLiteral("--reuid=") + QString::number(nobody->pw_uid),
                      QStringLiteral("--regid=") + QString::number(nobody->pw_gid),
                      QStringLiteral("--clear-groups"), QStringLiteral("--")};
            // The music is readable by that user, whatever the umask; its home and runtime folder
            // are its own (the runtime folder first: the home is no longer the test's to enter).
            QFile::setPermissions(home_.path(), searchable);
            QFile::setPermissions(playerHome_, searchable);
            for (const QString& folder : {playerHome_ + QStringLiteral("/run"), playerHome_}) {
                ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
            }
        }
        // Names a user's music has: a space, "%" and "#", Japanese.
        const QByteArray folder = QFile::encodeName(home_.path()) + "/music";
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
        for (const char* name : {"01 first.mp3", "02 100%#.mp3", "03 日本語.mp3", "04 more.mp3"}) {
            files_.push_back((folder + '/' + name).toStdString());
            WriteSilentMp3(QFile::decodeName(files_.back().c_str()), TrackSeconds());
        }
        if (!runAs_.isEmpty()) {
            const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther;
            QFile::setPermissions(QFile::decodeName(folder), searchable);
            for (const std::string& file : files_) QFile::setPermissions(QFile::decodeName(file.c_str()), readable);
        }
        messenger_ = std::make_unique<DBusMessenger>(bus_.Connection());
        messenger_->SetBeforeBlockingCall(DrawPendingWithoutInput);
        previous_ = SetPlayerMessenger(messenger_.get());
    }
    void TearDown() override {
        SetPlayerMessenger(previous_);
        if (player_.state() != QProcess::NotRunning) {
            player_.terminate();
            if (!player_.waitForFinished(5000)) player_.kill();
            player_.waitForFinished(5000);
        }
        if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.terminate();
            if (!xvfb_.waitForFinished(5000)) xvfb_.kill();
        }
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString& home = playerHome_;
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!display_.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display_);
        // Nothing of the machine's own sound server: a player plays through its null output.
        env.remove(QStringLiteral("PULSE_SERVER"));
        // GSettings kept in memory: the test's bus starts no settings service.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        // Texts the tests read (a list's name) in the players' own words.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
        return env;
    }

    // Starts an X server of the player's own, for a player that has no way to run without one.
    bool StartDisplay() {
        xvfb_.setStandardErrorFile(QProcess::nullDevice());
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb_.waitForStarted(10000)) return false;
        QByteArray number;
        WaitUntil([&] { return (number += xvfb_.readAllStandardOutput()).contains('\n'); }, 10000);
        if (!number.contains('\n')) return false;
        display_ = u':' + QString::fromLatin1(number.trimmed());
        return true;
    }

    // Starts a player and waits until its MPRIS name is on the bus.
    bool StartPlayer(const QString& program, const QStringList& arguments, const QString& mprisName) {
        player_.setProcessEnvironment(Environment());
        player_.setStandardOutputFile(QProcess::nullDevice());
        player_.setStandardErrorFile(qEnvironmentVariableIsSet("TAVREL_PLAYER_LOG") ? qEnvironmentVariable("TAVREL_PLAYER_LOG") : QProcess::nullDevice());
        if (runAs_.isEmpty()) {
            player_.start(program, arguments);
        } else {
            player_.start(QStringLiteral("setpriv"), runAs_ + QStringList{program} + arguments);
        }
        if (!player_.waitForStarted(10000)) return false;
        const QDBusConnection bus = bus_.Connection();
        return Eventually<bool>([&] { return bus.interface()->isServiceRegistered(mprisName).value(); }, true);
    }

    QVariant Property(const QString& player, const char* interface, const char* property) const {
        QDBusMessage get = QDBusMessage::createMethodCall(player, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QLatin1String(interface) << QLatin1String(property);
        const QDBusMessage reply = bus_.Connection().call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    QString Status(const QString& player) const {
        return Property(player, "org.mpris.MediaPlayer2.Player", "PlaybackStatus").toString();
    }

    // The file:// URL a player shows for files_[i].
    QString Url(std::size_t i) const {
        return QString::fromLatin1("file://" + QByteArray::fromStdString(files_[i]).toPercentEncoding("/"));
    }

    // Plays the selection once, as the menu does: clear, add each row, play.
    // What a player shows, in its own words: the track it is at and its playback state.
    struct PlayerView {
        std::function<QString()> track;
        QString first, second;  // the first two tracks listed
        std::function<QString()> state;
        QString paused, playing, stopped;
        // Where it is in its track (microseconds), for a player that says: a person pauses what
        // they hear, and a player starting its track may drop a pause sent before it plays.
        std::function<qint64()> position = nullptr;
    };

    // Next, previous, pause, pause again (which resumes), stop and play, with the first of the
    // list playing: each as the player then shows it.
    static void CheckTransportCommands(const PlayerView& view) {
        const struct {
            const char* command;
            std::function<void()> send;
            const std::function<QString()>& read;
            QString expected;
            bool heardFirst = false;  // sent once the track is heard to play
        } steps[] = {
            {"next", PlayerNext, view.track, view.second},
            {"previous", PlayerPrev, view.track, view.first},
            {"pause", PlayerPause, view.state, view.paused, true},
            {"pause again resumes", PlayerPause, view.state, view.playing},
            {"stop", PlayerStop, view.state, view.stopped},
            {"play", PlayerPlay, view.state, view.playing},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.command);
            if (step.heardFirst && view.position) {
                const qint64 from = view.position();
                WaitUntil([&] { return view.position() > from + 200000; }, 8000);
            }
            step.send();
            EXPECT_EQ(Eventually<QString>(step.read, step.expected), step.expected);
        }
    }

    // As the window plays a selection once: one burst.
    void PlayOnce(std::initializer_list<std::size_t> rows) {
        MessengerBurst burst;
        PlayerClearList();
        for (std::size_t row : rows) PlayerAddFile(kNoWindow, files_[row]);
        PlayerPlay();
    }

    PrivateBus bus_;
    QTemporaryDir home_;   // the music, and the player's home
    QString playerHome_;
    QStringList runAs_;    // setpriv's options when the player runs as another user
    std::vector<std::string> files_;
    QProcess player_;
    QProcess xvfb_;
    QString display_;  // the X server's, when the player needs one
    std::unique_ptr<DBusMessenger> messenger_;
    PlayerMessenger* previous_ = nullptr;
};

}  // namespace tavrel::testing
