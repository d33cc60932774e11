// The real program, copied beside a settings file of its own, ended from outside as a logout or a
// closed terminal ends it: each of SIGTERM, SIGINT and SIGHUP saves the settings as the close box
// does, and a second signal ends the program at once, also while the first waits in a box.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/filebytes.h"
#include "tests/support/privileges.h"
#include "tests/support/tempfolder.h"
#include "tests/support/waituntil.h"
#include "tests/support/xsession.h"

namespace {

using tavrel::testing::FileBytes;

namespace fs = std::filesystem;
using tavrel::testing::TempFolder;
using tavrel::testing::WaitUntil;

// The signals the process handles, from its status in /proc.
unsigned long long CaughtSignals(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

class EndRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tavrel::testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
        fs::copy_file(TAVREL_BINARY_DIR "/app/tavrel", program_);
    }

    // Starts the copy and waits until its window is up and it handles the three signals.
    void Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), QString::fromStdString(root_.str()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(root_.str() + "/config"));
        window_.setProcessEnvironment(env);
        window_.start(QString::fromStdString(program_.string()), {});
        ASSERT_TRUE(window_.waitForStarted());
        const unsigned long long wanted = 1ull << (SIGTERM - 1) | 1ull << (SIGINT - 1) | 1ull << (SIGHUP - 1);
        ASSERT_TRUE(WaitUntil([&] {
            return window_.state() != QProcess::Running || (CaughtSignals(window_.processId()) & wanted) == wanted;
        }, 60000));
        ASSERT_EQ(window_.state(), QProcess::Running) << window_.readAllStandardError().toStdString();
    }

    // The windows of the program the window manager shows.
    int VisibleWindows() {
        const QString ids = tavrel::testing::XTool(
            QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                        QString::number(window_.processId())});
        return int(ids.split(u'\n', Qt::SkipEmptyParts).size());
    }

    void Signal(int signal) { ASSERT_EQ(::kill(pid_t(window_.processId()), signal), 0); }

    TempFolder root_;
    const fs::path program_ = root_.path() / "tavrel";
    const fs::path ini_ = root_.path() / "tavrel.ini";
    QProcess window_;
};

TEST_F(EndRequestTest, EachSignalSavesAsTheCloseBoxThenEnds) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::ofstream(ini_, std::ios::binary) << "[MainWindow]\r\nWidth=733\r\n[Hand]\r\nk=v\r\n";
        Start();
        Signal(signal);
        ASSERT_TRUE(window_.waitForFinished(60000));
        EXPECT_EQ(window_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window_.exitCode(), 0);
        // Written as the close writes it: every key, the hand-written section kept.
        const std::string saved = FileBytes(ini_);
        EXPECT_EQ(saved.rfind("[MainWindow]\r\nWidth=733\r\nTop=", 0), 0u) << saved;
        EXPECT_NE(saved.find("\r\nLeftViewWidth=250\r\n\r\n[Hand]\r\nk=v\r\n\r\n[RightView]\r\nCOLUMN_01_WIDTH=120\r\n"),
                  std::string::npos)
            << saved;
        EXPECT_NE(saved.find("[root]\r\ndirectory=\r\n\r\n"), std::string::npos) << saved;
    }
}

TEST_F(EndRequestTest, ASecondSignalEndsAtOnceWhileTheSaveWaits) {
    // A settings file marked read-only: the close says why in its error box and waits there.
    const std::string text = "[MainWindow]\r\nWidth=733\r\n";
    std::ofstream(ini_, std::ios::binary) << text;
    fs::permissions(ini_, fs::perms::owner_read);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows() >= 1; }, 60000));
    Signal(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return window_.state() != QProcess::Running || VisibleWindows() >= 2; }, 60000))
        << "no error box";
    ASSERT_EQ(window_.state(), QProcess::Running) << "the failed close keeps the program running";
    Signal(SIGTERM);
    ASSERT_TRUE(window_.waitForFinished(60000));
    EXPECT_EQ(window_.exitStatus(), QProcess::CrashExit) << "ended by the signal";
    EXPECT_EQ(FileBytes(ini_), text);
}

}  // namespace
