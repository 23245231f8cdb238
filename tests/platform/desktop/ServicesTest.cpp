/*
 * Checks the message-box, process and unit helpers of the test desktop. For each MB_ type it
 * checks which buttons it offers and which is the default, and it checks how a recording handler
 * answers boxes from its script and nests. It also checks how processes are listed by name, how
 * ProcessScope makes calls run as another process, and how twips convert to pixels at 96 dpi.
 */
#include "platform/desktop/Api.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TestDesktop.h"

#include <gtest/gtest.h>

using namespace qzn::desktop;

namespace {

TEST(MessageBoxes, ButtonsAndDefaults) {
    struct Case {
        std::uint32_t type;
        std::vector<int> buttons;
        int defaultButton;
    };
    // MB_YESNO with MB_DEFBUTTON3 names a third button that does not exist, so the default falls
    // back to the first button, IDYES.
    const Case cases[] = {
        {MB_OK | MB_ICONINFORMATION, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageBoxButtons(c.type), c.buttons) << c.type;
        EXPECT_EQ(messageBoxDefaultButton(c.type), c.defaultButton) << c.type;
        // No TestDesktop is alive in this test, so messageBox answers with the default button.
        EXPECT_EQ(messageBox(0, "t", "提示", c.type), c.defaultButton) << "without a handler, the default";
    }
}

TEST(MessageBoxes, RecordingHandlerAnswersFromItsScriptThenTheFirstButton) {
    TestDesktop td;
    // Queues one answer; the second box finds the script used up and gets IDYES, the first button,
    // although MB_DEFBUTTON2 names IDNO.
    td.messageBoxes().script(IDNO);
    EXPECT_EQ(messageBox(0, "确定要删除吗？", "询问", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(messageBox(0, "again", "询问", MB_YESNO | MB_DEFBUTTON2), IDYES);
    ASSERT_EQ(td.boxes().size(), 2u);
    EXPECT_EQ(td.boxes()[0].text, "确定要删除吗？");
    EXPECT_EQ(td.boxes()[0].title, "询问");
    EXPECT_EQ(td.boxes()[0].icon(), MB_ICONQUESTION);
    EXPECT_EQ(td.boxes()[0].buttons(), MB_YESNO);
    {
        // While inner is alive, it takes the boxes; once it goes out of scope, the test desktop's
        // handler gets the next box, which makes its count 3.
        RecordingMessageBoxes inner;
        messageBox(0, "inner", "", MB_OK);
        EXPECT_EQ(inner.requests().size(), 1u);
    }
    messageBox(0, "outer again", "", MB_OK);
    EXPECT_EQ(td.boxes().size(), 3u) << "the previous handler comes back";
}

TEST(Processes, ListNamesAndScopes) {
    TestDesktop td("Qzn智能客服.exe");
    const Pid a = td.addProcess("aliim.exe");
    const Pid b = td.addProcess("AliIM.exe");
    td.addProcess("qzn.exe");
    // Names match without regard to case, in the order the processes were added; qzn.exe is left
    // out.
    EXPECT_EQ(processIdsNamed("aliim.exe"), (std::vector<Pid>{a, b}));
    EXPECT_EQ(td.desktop().process(td.self())->exeName, "Qzn智能客服.exe");
    {
        // Until the end of this block, a is the current process, and windows created here belong
        // to it.
        ProcessScope as(a);
        EXPECT_EQ(getCurrentProcessId(), a);
        const Hwnd w = createWindow(WindowSpec{"StandardFrame", "", 0, {}, WS_VISIBLE, 0, 0, nullptr, 0});
        EXPECT_EQ(getWindowThreadProcessId(w), a);
    }
    EXPECT_EQ(getCurrentProcessId(), td.self());
}

TEST(Twips, AndPixelsAtNinetySixDpi) {
    TestDesktop td;
    EXPECT_EQ(logicalDpi(), 96);
    EXPECT_EQ(twipsPerPixel(), 15);
    // 4400 / 15 is 293.33, which becomes 293; 7700 / 15 is 513.33, which becomes 513; 50 * 15 is
    // 750.
    EXPECT_EQ(twipsToPixels(4400), 293);
    EXPECT_EQ(twipsToPixels(7700), 513);
    EXPECT_EQ(pixelsToTwips(50), 750);
}

} // namespace
