/*
 * Checks that the console user interface, used without a window system, answers each button set
 * with its most cautious choice. It also reports no held modifier keys and no stop request.
 */
#include "platform/userinterface.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Without a window system every question gets the answer that changes nothing.
TEST(ConsoleUserInterface, AnswersTheCautiousChoice) {
    struct Case {
        MessageButtons buttons;
        MessageResult expected;
    };
    // Any set offering Cancel answers Cancel; sets with No but no Cancel answer No.
    const Case cases[] = {
        {MessageButtons::Ok, MessageResult::Ok},
        {MessageButtons::OkCancel, MessageResult::Cancel},
        {MessageButtons::OkNo, MessageResult::No},
        {MessageButtons::YesNo, MessageResult::No},
        {MessageButtons::YesNoCancel, MessageResult::Cancel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ui().ShowMessage("text", "Korvane", MessageIcon::Question, c.buttons), c.expected);
    }
    EXPECT_FALSE(Ui().IsShiftHeld());
    EXPECT_FALSE(Ui().IsCtrlHeld());
    EXPECT_FALSE(Ui().IsStopRequested());
}

}  // namespace
}  // namespace korvane
