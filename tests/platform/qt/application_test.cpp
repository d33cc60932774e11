// The standard error box: what an exception escaping a handler shows.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/qt/application.h"
#include "platform/text/encoding.h"
#include "tests/support/recordingdialoghost.h"

namespace tavrel {
namespace {

using testing::RecordingDialogHost;

TEST(ShowExceptionTest, FullStopAndForeignValues) {
    RecordingDialogHost dialogs;
    SetApplicationTitle(NativeText("Tavrel α版"));
    const std::pair<std::string, std::string> cases[] = {
        {"Disk full", "Disk full."}, {"Ends with stop.", "Ends with stop."}, {"", ""},
        {"code 42", "code 42."}, {"a)", "a)"}, {NativeText("失敗"), NativeText("失敗") + "."}};
    for (const auto& [message, shown] : cases) {
        ShowException(message);
        EXPECT_EQ(dialogs.messages.back().text, shown) << message;
        EXPECT_EQ(dialogs.messages.back().caption, NativeText("Tavrel α版"));
    }
    try {
        throw 42;
    } catch (...) {
        ShowCurrentException();
    }
    EXPECT_EQ(dialogs.messages.back().text, "");
}

}  // namespace
}  // namespace tavrel
