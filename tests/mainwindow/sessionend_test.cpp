// The desktop's request to save before the session ends, as the platform passes it on (XSMP's
// save-yourself on X11, WM_QUERYENDSESSION on Windows): the settings are saved as the close saves
// them, and the window stays until the session's end closes it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTimer>
#include <QtGui/private/qguiapplication_p.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mainwindow/program.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/qt/application.h"
#include "platform/settings/settingsfile.h"
#include "tests/support/filebytes.h"
#include "tests/support/recordingdialoghost.h"

namespace {

using tavrel::testing::FileBytes;

namespace fs = std::filesystem;
using tavrel::testing::RecordingDialogHost;

// What the platform does when the desktop asks the program to save.
void SessionAsksToSave() { static_cast<QGuiApplicationPrivate*>(QObjectPrivate::get(qApp))->commitData(); }

TEST(SessionEnd, TheDesktopsRequestSavesAsTheCloseWouldAndLeavesTheWindowOpen) {
    const fs::path file(tavrel::SettingsFilePath());
    std::error_code ignored;
    fs::remove(file, ignored);
    const std::string byHand = "[MainWindow]\r\nWidth=733\r\n[Hand]\r\nk=v\r\n";
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "a read-only settings file" : "a settings file");
        std::ofstream(file, std::ios::binary) << byHand;
        if (readOnly) fs::permissions(file, fs::perms::owner_read);
        RecordingDialogHost dialogs;
        std::string saved;
        bool open = false;
        QTimer::singleShot(0, [&] {
            SessionAsksToSave();
            saved = FileBytes(file);
            open = tavrel::frmMain && tavrel::frmMain->isVisible();
            // Leaves the loop as the exit command does: the session's end itself would close the
            // window, which the close's own tests cover.
            tavrel::PostQuitMessage(0);
        });
        EXPECT_EQ(tavrel::RunProgram(), 0);
        EXPECT_TRUE(open) << "the session's end closes the window, not the request to save";
        if (readOnly) {
            // The file stays as it was. Where the desktop lets the program ask (Windows), the
            // close's error box says why and the session's end is cancelled; where it does not,
            // nothing waits.
            EXPECT_EQ(saved, byHand);
            ASSERT_LE(dialogs.messages.size(), 1u);
            for (const auto& box : dialogs.messages) EXPECT_NE(box.text.find(file.string()), std::string::npos) << box.text;
        } else {
            EXPECT_EQ(saved.rfind("[MainWindow]\r\nWidth=733\r\nTop=", 0), 0u) << saved;
            EXPECT_NE(saved.find("\r\n\r\n[Hand]\r\nk=v\r\n\r\n[RightView]\r\nCOLUMN_01_WIDTH=120\r\n"), std::string::npos)
                << saved;
        }
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(file, ignored);
    }
}

}  // namespace
