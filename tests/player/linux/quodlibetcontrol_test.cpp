// Quod Libet's control FIFO as Tavrel writes it, against a stand-in that reads it as Quod Libet
// does (this process holds it open, so it is "the player"): requests whole and in order, answers
// read and checked, and whatever stands in the FIFO's place, or answers wrongly, refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "player/linux/profiles/quodlibetcontrol.h"
#include "tests/support/waituntil.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using Clock = QuodLibetControl::Clock;

struct Request {
    QByteArray command, answerPath;
    bool operator==(const Request&) const = default;
};

// Reads the FIFO as Quod Libet does and answers each request that wants one with `answer`
// (none while `silent`).
class StandIn {
public:
    explicit StandIn(const QByteArray& path) {
        EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
        // Open for writing too, so that the end of a writer's batch is no hang-up to reopen on.
        fd_ = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        reader_ = std::thread([this] { Run(); });
    }
    ~StandIn() {
        stop_ = true;
        reader_.join();
        ::close(fd_);
    }
    void SetAnswer(QByteArray answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    void SetSilent(bool silent) { silent_ = silent; }
    // Answers the requests it kept silent about, late.
    void AnswerLate() {
        std::lock_guard lock(mutex_);
        for (const QByteArray& path : late_) Answer(path);
        late_.clear();
    }
    std::vector<Request> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    bool Torn() const { return torn_; }

private:
    void Answer(const QByteArray& path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        if (::write(fd, answer_.constData(), static_cast<size_t>(answer_.size())) != answer_.size()) torn_ = true;
        ::close(fd);
    }
    void Run() {
        QByteArray data;
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            char buffer[65536];
            ssize_t got;
            // Everything there is, as Quod Libet reads it.
            while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) data.append(buffer, got);
            // What one read takes must hold whole requests only.
            std::lock_guard lock(mutex_);
            qsizetype at = 0;
            while (at < data.size()) {
                const qsizetype command = at + 1, path = data.indexOf('\0', command) + 1;
                const qsizetype end = path > 0 ? data.indexOf('\0', path) : -1;
                if (data[at] != '\0' || end < 0) {
                    torn_ = true;
                    break;
                }
                const QByteArray answerPath = data.mid(path, end - path);
                requests_.push_back({data.mid(command, path - 1 - command), answerPath});
                at = end + 1;
                if (answerPath == "/dev/null") continue;
                if (silent_) {
                    late_.append(answerPath);
                } else {
                    Answer(answerPath);
                }
            }
            data.clear();
        }
    }

    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false}, silent_{false}, torn_{false};
    std::mutex mutex_;
    QByteArray answer_ = "paused SongList 1.000 inorder off 0.000\n";
    std::vector<Request> requests_;
    QList<QByteArray> late_;
};

class QuodLibetControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = QFile::encodeName(folder_.filePath(QStringLiteral("control")));
    }
    static Clock::time_point Soon() { return Clock::now() + 2s; }

    QTemporaryDir folder_;
    QByteArray path_;
};

TEST_F(QuodLibetControlTest, RequestsArriveWholeAndInOrder) {
    StandIn quodLibet(path_);
    QuodLibetControl control(path_, ::getpid(), 5s);
    // Names that would end or split a request written as a line: a line break, a comma, a space.
    std::vector<QByteArray> commands = {"unqueue ", "stop", "play-file /music/a\nb.mp3",
                                        "enqueue /music/x,y.mp3", "enqueue-files /music/sp ace.mp3"};
    // Past the FIFO's usual 64 KiB, in frames that do not divide its pages.
    for (int i = 0; i < 3000; ++i)
        commands.push_back("enqueue-files /music/" + QByteArray(250, char('a' + i % 26)) + QByteArray::number(i));
    QByteArray answer;
    ASSERT_TRUE(control.Send(commands, Soon(), &answer));
    EXPECT_EQ(answer, "paused SongList 1.000 inorder off 0.000\n");
    const std::vector<Request> got = quodLibet.Requests();
    ASSERT_EQ(got.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(got[i].command, commands[i]) << i;
        if (i + 1 < commands.size()) {
            EXPECT_EQ(got[i].answerPath, "/dev/null") << i;
        }
    }
    EXPECT_NE(got.back().answerPath, "/dev/null");
    EXPECT_FALSE(quodLibet.Torn());
    // The answer's FIFO is gone once read.
    EXPECT_FALSE(QFile::exists(QFile::decodeName(got.back().answerPath)));
}

// What cannot go whole is not sent; the rest of the batch is.
TEST_F(QuodLibetControlTest, ARequestThatCannotGoWholeIsNotSent) {
    StandIn quodLibet(path_);
    QuodLibetControl control(path_, ::getpid(), 5s);
    const QByteArray withNul("enqueue /a\0b.mp3", 16);
    const QByteArray tooLong = "enqueue /" + QByteArray(5000, 'x');
    EXPECT_FALSE(QuodLibetControl::Fits(std::string_view(withNul.constData(), 16)));
    EXPECT_FALSE(control.Send({"stop", withNul, tooLong, "next"}, Soon()));
    ASSERT_TRUE(testing::WaitUntil([&] { return quodLibet.Requests().size() == 2; }, 5000));
    EXPECT_EQ(quodLibet.Requests()[0].command, "stop");
    EXPECT_EQ(quodLibet.Requests()[1].command, "next");
}

// An answer longer than any status, one that never comes: no answer; the request is still read
// later, and while one has been missing for the hung threshold nothing more is sent, until it comes.
TEST_F(QuodLibetControlTest, AWrongOrMissingAnswerIsNone) {
    StandIn quodLibet(path_);
    QuodLibetControl control(path_, ::getpid(), 300ms);
    QByteArray answer;
    quodLibet.SetAnswer(QByteArray(QuodLibetControl::kMostAnswer + 1, 'p'));
    EXPECT_FALSE(control.Send({"status"}, Soon(), &answer));
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_FALSE(quodLibet.Torn());  // read to its end: the player is never left writing

    quodLibet.SetAnswer("playing\n");
    quodLibet.SetSilent(true);
    EXPECT_FALSE(control.Send({"status"}, Clock::now() + 50ms, &answer));
    EXPECT_TRUE(answer.isEmpty());
    ASSERT_TRUE(testing::WaitUntil([&] { return control.Hung(); }, 5000));
    quodLibet.Forget();
    EXPECT_FALSE(control.Send({"next"}, Soon()));
    EXPECT_FALSE(control.Send({"status"}, Soon(), &answer));
    QThread::msleep(100);
    EXPECT_TRUE(quodLibet.Requests().empty());

    quodLibet.AnswerLate();
    quodLibet.SetSilent(false);
    ASSERT_TRUE(testing::WaitUntil([&] { return !control.Hung(); }, 5000));
    EXPECT_TRUE(control.Send({"status"}, Soon(), &answer));
    EXPECT_EQ(answer, "playing\n");
}

// Only a FIFO owned by the player's user and held open by the player's own process is written
// to: a plain file, a link, a FIFO nobody reads or another process holds are refused.
TEST_F(QuodLibetControlTest, OnlyThePlayersOwnFifoIsWrittenTo) {
    const QByteArray other = QFile::encodeName(folder_.filePath(QStringLiteral("other")));
    {
        SCOPED_TRACE("a plain file");
        QFile plain(QFile::decodeName(path_));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        QuodLibetControl control(path_, ::getpid(), 5s);
        EXPECT_FALSE(control.Send({"stop"}, Soon()));
        EXPECT_EQ(QFileInfo(plain).size(), 0);
        ASSERT_TRUE(plain.remove());
    }
    {
        SCOPED_TRACE("a link to the player's FIFO");
        StandIn quodLibet(other);
        ASSERT_EQ(::symlink(other.constData(), path_.constData()), 0);
        QuodLibetControl control(path_, ::getpid(), 5s);
        EXPECT_FALSE(control.Send({"stop"}, Soon()));
        QThread::msleep(100);
        EXPECT_TRUE(quodLibet.Requests().empty());
        ASSERT_EQ(::unlink(path_.constData()), 0);
    }
    {
        SCOPED_TRACE("a FIFO nobody reads");
        ASSERT_EQ(::mkfifo(path_.constData(), 0600), 0);
        QuodLibetControl control(path_, ::getpid(), 5s);
        EXPECT_FALSE(control.Send({"stop"}, Soon()));
        ASSERT_EQ(::unlink(path_.constData()), 0);
    }
    {
        SCOPED_TRACE("a FIFO another process holds");
        StandIn quodLibet(path_);
        QProcess elsewhere;
        elsewhere.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(elsewhere.waitForStarted());
        QuodLibetControl control(path_, elsewhere.processId(), 5s);
        EXPECT_FALSE(control.Send({"stop"}, Soon()));
        QThread::msleep(100);
        EXPECT_TRUE(quodLibet.Requests().empty());
        elsewhere.kill();
        elsewhere.waitForFinished();
    }
}

// Its "status" answer is read only in its own form: anything else tells nothing.
TEST(QuodLibetStatus, OnlyItsOwnFormOfAnswerIsRead) {
    const struct {
        QByteArray answer;
        std::optional<bool> plays;
    } cases[] = {
        {"playing SongList 1.000 inorder off 0.281\n", true},
        {"paused PanedBrowser 0.500 shuffle on 0.000\n", false},
        {"playing SongList 1.000 inorder off 0.281", std::nullopt},    // cut short
        {"playing SongList 1.000 inorder off\n", std::nullopt},        // a word missing
        {"stopped SongList 1.000 inorder off 0.000\n", std::nullopt},  // no such state
        {"playing SongList 1.000 inorder off 0.2\npaused x y z w v\n", std::nullopt},
        {"\n", std::nullopt},
        {"", std::nullopt},
        {QByteArray("playing Song\0List 1.000 inorder off 0.281\n", 42), std::nullopt},
        {"playing " + QByteArray(QuodLibetControl::kMostAnswer, 'x') + " 1 inorder off 0\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.left(60).toStdString());
        EXPECT_EQ(QuodLibetPlays(c.answer), c.plays);
    }
}

// Files Quod Libet's reader finds audio in, and those it does not (which it would queue as a
// broken entry).
TEST(QuodLibetFiles, OnlyFilesItCanReadAreTakenForAudio) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QByteArray frame(104, '\0');  // MPEG 1 layer III, 32 kbit/s, 44.1 kHz: 104 bytes
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x10);
    frame[3] = char(0xC4);
    const QByteArray audio = frame.repeated(40);
    const auto id3 = [](int size) {
        QByteArray tag("ID3\x03\x00\x00", 6);
        for (int shift : {21, 14, 7, 0}) tag.append(char((size >> shift) & 0x7F));
        return tag + QByteArray(size, 'T');
    };
    QByteArray xing = frame;
    xing.replace(36, 4, "Xing");
    QByteArray badSyncs;  // syncs whose bitrate index is the forbidden one
    for (int i = 0; i < 2000; ++i) badSyncs += QByteArray("\xFF\xFB\xF0\xC4", 4);
    const struct {
        const char* what;
        QByteArray content;
        bool reads;
    } cases[] = {
        {"frames", audio, true},
        {"an ID3v2 tag first", id3(1000) + audio, true},
        {"two ID3v2 tags first", id3(300) + id3(5000) + audio, true},
        {"frames after 100 KiB of something else", QByteArray(100 * 1024, '\0') + audio, true},
        {"one frame, even with a VBR header", xing, false},
        {"frames past the first MiB", QByteArray((1 << 20) + 4096, '\0') + audio, false},
        {"one frame alone", frame, false},
        {"no audio", QByteArray(5000, 'U'), false},
        {"frames after too many false starts", badSyncs + audio, false},
        {"an ID3v2 tag and nothing else", id3(1000), false},
        {"empty", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.filePath(QString::fromLatin1(c.what) + QStringLiteral(".mp3"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(QuodLibetReads(QFile::encodeName(path)), c.reads);
    }
    EXPECT_FALSE(QuodLibetReads(QFile::encodeName(folder.filePath(QStringLiteral("missing.mp3")))));
}

TEST(QuodLibetControlPath, AsQuodLibetFindsItsFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString h = home.path();
    const QByteArray hb = QFile::encodeName(h);
    const auto env = [](std::initializer_list<std::pair<const char*, QString>> values) {
        QProcessEnvironment e;
        for (const auto& [name, value] : values) e.insert(QLatin1String(name), value);
        return e;
    };
    struct Case {
        const char* what;
        QProcessEnvironment environment;
        bool oldFolder;
        QByteArray expected;
    } cases[] = {
        {"its own variable", env({{"QUODLIBET_USERDIR", QStringLiteral("/ql")}, {"HOME", h}}), false, "/ql/control"},
        {"its own variable, relative", env({{"QUODLIBET_USERDIR", QStringLiteral("ql")}, {"HOME", h}}), false, ""},
        {"the configuration folder", env({{"XDG_CONFIG_HOME", QStringLiteral("/cfg")}, {"HOME", h}}), false,
         "/cfg/quodlibet/control"},
        {"the home's .config", env({{"HOME", h}}), false, hb + "/.config/quodlibet/control"},
        // Quod Libet takes it from its working folder, which its environment does not tell.
        {"a relative configuration folder", env({{"XDG_CONFIG_HOME", QStringLiteral("cfg")}, {"HOME", h}}), false, ""},
        {"the old folder, where only it exists", env({{"HOME", h}}), true, hb + "/.quodlibet/control"},
        {"no home", env({}), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.oldFolder) {
            ASSERT_TRUE(QDir().mkpath(h + QStringLiteral("/.quodlibet")));
        }
        EXPECT_EQ(QuodLibetControl::ControlPath(c.environment), c.expected);
        QDir(h + QStringLiteral("/.quodlibet")).removeRecursively();
    }
}

}  // namespace
}  // namespace tavrel
