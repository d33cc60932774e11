// Where a running mpv listens, how a file name travels to it, and whose socket is taken.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "player/linux/profiles/mpvipc.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

// A listening socket of the test's own, standing in for mpv's.
class Listener {
public:
    Listener() {
        path_ = QFile::encodeName(folder_.filePath(QStringLiteral("mpv.sock")));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.constData(), static_cast<std::size_t>(path_.size()));
        listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
    }
    ~Listener() {
        if (peer_ >= 0) ::close(peer_);
        ::close(fd_);
    }
    bool Listening() const { return listening_; }
    QString Name() const { return QFile::decodeName(path_); }
    // The connection last made to it; the one before is closed.
    int Accept() {
        if (peer_ >= 0) ::close(peer_);
        return peer_ = ::accept(fd_, nullptr, nullptr);
    }
    bool Write(const char* text) const { return ::write(peer_, text, std::strlen(text)) == ssize_t(std::strlen(text)); }

private:
    QTemporaryDir folder_;
    QByteArray path_;
    int fd_ = -1;
    int peer_ = -1;
    bool listening_ = false;
};

TEST(MpvSocketPath, FromTheCommandLineThenItsConfiguration) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("conf/mpv"));
    ASSERT_TRUE(QDir().mkpath(config));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("conf")));
    const QString mpv = QStringLiteral("mpv");
    const auto path = [&](const QStringList& rest) { return MpvSocketPath(QStringList{mpv} + rest, environment, u"/w"_s); };

    const struct {
        const char* what;
        QStringList arguments;
        QString expected;
    } cases[] = {
        {"option=value", {u"--input-ipc-server=/tmp/a.sock"_s, u"x.mp3"_s}, u"/tmp/a.sock"_s},
        {"option value", {u"--input-ipc-server"_s, u"/tmp/b.sock"_s}, u"/tmp/b.sock"_s},
        {"the last one counts", {u"--input-ipc-server=/tmp/a"_s, u"--input-ipc-server=/tmp/c"_s}, u"/tmp/c"_s},
        {"relative to its working folder", {u"--input-ipc-server=s/../sock"_s}, u"/w/sock"_s},
        {"its home", {u"--input-ipc-server=~/sock"_s}, home.filePath(u"sock"_s)},
        {"its configuration folder", {u"--input-ipc-server=~~/sock"_s}, config + u"/sock"_s},
        {"a file named like the option after --", {u"--"_s, u"--input-ipc-server=/tmp/x"_s}, QString()},
        {"none", {u"x.mp3"_s}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(path(c.arguments), c.expected);
    }

    QFile conf(config + u"/mpv.conf"_s);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("# mine\nvolume=50\ninput-ipc-server = \"/tmp/conf.sock\"\n[profile]\ninput-ipc-server=/tmp/no\n");
    conf.close();
    EXPECT_EQ(path({}), u"/tmp/conf.sock"_s);
    EXPECT_EQ(path({u"--input-ipc-server=/tmp/a"_s}), u"/tmp/a"_s);
    EXPECT_EQ(path({u"--no-config"_s}), QString());
}

TEST(MpvString, EveryByteArrivesAndNoneEndsTheRequest) {
    EXPECT_EQ(MpvString("/m/a b.mp3"), QByteArray("\"/m/a b.mp3\""));
    EXPECT_EQ(MpvString("/m/\"],\"x\\"), QByteArray("\"/m/\\\"],\\\"x\\\\\""));
    EXPECT_EQ(MpvString("/m/a\nb\x01"), QByteArray("\"/m/a\\x0Ab\\x01\""));
    // Shift-JIS bytes, no UTF-8, and UTF-8 alike go byte for byte.
    EXPECT_EQ(MpvString("/m/\x83\x5C\xE6\x97\xA5"), QByteArray("\"/m/\\x83\\\\\\xE6\\x97\\xA5\""));
}

// The socket is taken only when the process at its other end is the one the bus named.
TEST(MpvIpc, TakesOnlyTheNamedProcessSocket) {
    Listener mpv;
    ASSERT_TRUE(mpv.Listening());
    MpvIpc other;
    EXPECT_FALSE(other.Connect(mpv.Name(), getpid() + 1));
    EXPECT_FALSE(other.Connected());
    mpv.Accept();
    MpvIpc own;
    ASSERT_TRUE(own.Connect(mpv.Name(), getpid()));
    const int peer = mpv.Accept();
    ASSERT_GE(peer, 0);

    // An answer that never comes costs one time-out; the next request goes nowhere until it has come.
    EXPECT_FALSE(own.Request("[\"get_property\",\"pause\"]", 50).has_value());
    EXPECT_FALSE(own.Request("[\"get_property\",\"pause\"]", 2000).has_value());  // at once
    char got[256] = {};
    ASSERT_GT(::read(peer, got, sizeof got - 1), 0);
    EXPECT_STREQ(got, "{\"command\":[\"get_property\",\"pause\"],\"request_id\":1}\n");
    // The late answer, an event, an answer whose id is of the wrong type, then the right one.
    ASSERT_TRUE(mpv.Write("{\"request_id\":1,\"error\":\"success\",\"data\":true}\n{\"event\":\"idle\"}\n"));
    ASSERT_TRUE(mpv.Write("{\"request_id\":\"2\",\"error\":\"success\",\"data\":1}\n"));
    ASSERT_TRUE(mpv.Write("{\"request_id\":2,\"error\":\"success\",\"data\":false}\n"));
    QThread::msleep(100);
    const std::optional<QJsonValue> answer = own.Request("[\"get_property\",\"pause\"]", 1000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QJsonValue(false));
}

// Posted requests' answers taken in while later ones go out: the drain that follows finds them
// answered, and the connection goes on answering.
TEST(MpvIpc, PostsAnsweredBeforeTheDrain) {
    Listener mpv;
    ASSERT_TRUE(mpv.Listening());
    MpvIpc ipc;
    ASSERT_TRUE(ipc.Connect(mpv.Name(), getpid()));
    ASSERT_GE(mpv.Accept(), 0);
    ASSERT_TRUE(ipc.Post("[\"loadfile\",\"/m/1.mp3\",\"append\"]", 100));
    ASSERT_TRUE(ipc.Post("[\"loadfile\",\"/m/2.mp3\",\"append\"]", 100));
    ASSERT_TRUE(mpv.Write("{\"request_id\":1,\"error\":\"success\",\"data\":null}\n"
                          "{\"request_id\":2,\"error\":\"success\",\"data\":null}\n"
                          "{\"request_id\":3,\"error\":\"success\",\"data\":null}\n"));
    QThread::msleep(50);
    ASSERT_TRUE(ipc.Post("[\"loadfile\",\"/m/3.mp3\",\"append\"]", 100));  // takes all three in
    QElapsedTimer drained;
    drained.start();
    EXPECT_TRUE(ipc.Drain(100));
    EXPECT_LT(drained.elapsed(), 50);
    ASSERT_TRUE(mpv.Write("{\"request_id\":4,\"error\":\"success\",\"data\":true}\n"));
    const std::optional<QJsonValue> answer = ipc.Request("[\"get_property\",\"pause\"]", 1000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QJsonValue(true));
}

}  // namespace
}  // namespace tavrel
