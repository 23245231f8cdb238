// Chat-window recognition, pane documents and the account reader, on a test desktop.
#include "imsim/ImClient.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"
#include "shared/ModGetWin.h"

#include <gtest/gtest.h>

namespace {

using namespace qzn;
using namespace qzn::shared;

// Every test gets a fresh test desktop holding one "aliim.exe" process, and add() puts windows
// into it. findChatWindow reads and writes the shared curChatHwnd, curChatKind and
// acceptBuyerWindows, so the constructor resets them. The destructor puts the served program back
// to Assistant, so a test that switches it leaves nothing behind for the next one.
class ChatWindows : public ::testing::Test {
protected:
    // m_client is initialised from m_td, which works only because m_td is declared before m_client
    // below.
    ChatWindows() : m_client(m_td.addProcess("aliim.exe")) {
        curChatHwnd = 0;
        curChatKind = 0;
        acceptBuyerWindows = false;
    }
    ~ChatWindows() override { setServedProgram(Program::Assistant); }

    Hwnd add(const std::string& cls, const std::string& title = "", Hwnd parent = 0) {
        return m_td.addWindow(m_client, cls, title, parent);
    }
    // This builds a window titled like a buyer chat with a SuperTabCtrl under it. With tabsDirect
    // false, a "Holder" window sits between the two, and the "tabs not a direct child" case
    // expects recognition to refuse that shape.
    Hwnd buyerWindow(const std::string& cls = "StandardFrame", bool tabsDirect = true) {
        const Hwnd top = add(cls, "tb_buyer - 小店");
        add("SuperTabCtrl", "", tabsDirect ? top : add("Holder", "", top));
        return top;
    }
    struct WorkbenchLook {
        std::string title = "小店--客服工作台";
        bool toolbar = true;
        bool listView = true;
    };
    // A workbench has its toolbar inside an inner StandardWindow and its list view under a
    // Splitter. Each look flag drops one of these parts so a case can show that recognition needs
    // it.
    Hwnd workbench(const WorkbenchLook& look) {
        const Hwnd top = add("StandardWindow", look.title);
        const Hwnd inner = add("StandardWindow", "", top);
        if (look.toolbar)
            add("ToolBarPlus", "", inner);
        if (look.listView)
            add("WWUI.SuperListView", "", add("Splitter", "", top)); // below, not a direct child
        return top;
    }
    // A pane that answers WM_HTML_GETOBJECT with the document html (0 when html is empty).
    Hwnd pane(Hwnd parent, const std::string& html) {
        const auto getObject = desktop::registerWindowMessage("WM_HTML_GETOBJECT");
        // The lambda captures html by value, so the window procedure still has the text after
        // pane() returns.
        auto proc = desktop::makeWndProc([getObject, html](Hwnd h, desktop::Msg m, desktop::WParam w,
                                                           desktop::LParam l) -> desktop::LResult {
            if (m == getObject)
                return html.empty() ? 0 : desktop::lresultFromDocument(html);
            return desktop::defWindowProc(h, m, w, l);
        });
        return m_td.addWindow(m_client, "Internet Explorer_Server", "", parent, proc);
    }
    static std::string docOf(const html::DocumentPtr& d) {
        return d ? d->getElementById("mark").innerText() : "<none>";
    }

    desktop::TestDesktop m_td;
    desktop::Pid m_client;
};

TEST_F(ChatWindows, RecognisesBothKindsAndTheirNearMisses) {
    struct Case {
        const char* name;
        Hwnd hwnd;
        int kind; // 0: not a chat window
    };
    // Kind 1 is a buyer window and kind 2 a workbench. The class name matches in any case
    // ("standardframe" gives 1), but the workbench title must end exactly in "--客服工作台": a trailing
    // blank or an extra "x" gives 0.
    const std::vector<Case> cases = {
        {"buyer window", buyerWindow(), 1},
        {"class in another case", buyerWindow("standardframe"), 1},
        {"tabs not a direct child", buyerWindow("StandardFrame", false), 0},
        {"frame without tabs", add("StandardFrame", "x"), 0},
        {"workbench", workbench({}), 2},
        {"workbench without a list view", workbench({.listView = false}), 0},
        {"workbench without a toolbar", workbench({.toolbar = false}), 0},
        {"blank after the title's end", workbench({.title = "小店--客服工作台 "}), 0},
        {"title ending elsewhere", workbench({.title = "小店--客服工作台x"}), 0},
        {"workbench title on a frame", add("StandardFrame", "小店--客服工作台"), 0},
    };
    for (const auto& c : cases) {
        // curChatHwnd is preset to 7 so that each rejected case shows it keeps the earlier value,
        // while an accepted case overwrites it with the matched handle.
        curChatHwnd = 7;
        curChatKind = 0;
        EXPECT_EQ(findChatWindow(c.hwnd), c.kind ? c.hwnd : 0) << c.name;
        EXPECT_EQ(curChatHwnd, c.kind ? c.hwnd : 7) << c.name;
        EXPECT_EQ(curChatKind, c.kind) << c.name;
    }
    // A zero handle gives 0 and also leaves curChatHwnd at its old value.
    curChatHwnd = 7;
    EXPECT_EQ(findChatWindow(0), 0u);
    EXPECT_EQ(curChatHwnd, 7u);
}

// Under RatingChecker a workbench is still taken as kind 2. A buyer window is refused, leaving
// curChatHwnd at 0, until acceptBuyerWindows is set; then it is taken as kind 1.
TEST_F(ChatWindows, RatingCheckerTakesBuyerWindowsOnlyWhileAccepting) {
    setServedProgram(Program::RatingChecker);
    const Hwnd buyer = buyerWindow();
    const Hwnd bench = workbench({});
    EXPECT_EQ(findChatWindow(buyer), 0u);
    EXPECT_EQ(curChatHwnd, 0u);
    EXPECT_EQ(findChatWindow(bench), bench);
    EXPECT_EQ(curChatKind, 2);
    acceptBuyerWindows = true;
    EXPECT_EQ(findChatWindow(buyer), buyer);
    EXPECT_EQ(curChatKind, 1);
}

// A window that is itself a list view is returned as it is. Otherwise the search goes depth-first
// and matches the class in any case, so the list view under "Middle", created first, wins over the
// direct child added after it.
TEST_F(ChatWindows, FindsTheListViewAtOrBelowAWindow) {
    const Hwnd list = add("WWUI.SuperListView");
    EXPECT_EQ(findListView(list), list);
    const Hwnd top = add("Top");
    const Hwnd deep = add("wwui.superlistview", "", add("Middle", "", top));
    add("WWUI.SuperListView", "", top);
    EXPECT_EQ(findListView(top), deep); // depth-first: the first one met
    EXPECT_EQ(findListView(add("Empty")), 0u);
    EXPECT_EQ(findListView(0), 0u);
}

// findIeDocument counts the "Internet Explorer_Server" panes depth-first and returns the document
// of the pane at the given 1-based index.
TEST_F(ChatWindows, CountsPanesFreshForEverySearch) {
    const Hwnd single = add("StandardFrame");
    pane(single, "<p id=mark>single-1</p>");
    const Hwnd two = add("StandardFrame");
    pane(add("Box", "", two), "<p id=mark>two-1</p>"); // depth-first: inside the first child
    pane(two, "<p id=mark>two-2</p>");

    // found is preset to true and paneHwnd to 99 to show what a miss does: found turns false,
    // paneHwnd keeps its value, and paneSearch() holds both of its counters at 0 afterwards.
    bool found = true;
    Hwnd paneHwnd = 99;
    EXPECT_EQ(docOf(findIeDocument(single, 2, found, paneHwnd)), "<none>");
    EXPECT_FALSE(found);
    EXPECT_EQ(paneHwnd, 99u);
    EXPECT_EQ(paneSearch().ieTargetIndex, 0);
    EXPECT_EQ(paneSearch().ieServerCount, 0) << "nothing left over for the next search";

    // Under "two", the pane inside "Box" is met first and becomes index 1; the direct child is
    // index 2. paneHwnd then points at the matched pane.
    EXPECT_EQ(docOf(findIeDocument(two, 2, found, paneHwnd)), "two-2");
    EXPECT_TRUE(found);
    EXPECT_EQ(desktop::getParent(paneHwnd), two);
    EXPECT_EQ(docOf(findIeDocument(two, 1, found, paneHwnd)), "two-1");
    EXPECT_EQ(paneSearch().ieTargetIndex, 0);

    // A pane with no parent can be the search root itself, and it counts as index 1.
    const Hwnd alone = pane(0, "<p id=mark>own</p>");
    EXPECT_EQ(docOf(findIeDocument(alone, 1, found, paneHwnd)), "own");
    EXPECT_EQ(paneHwnd, alone);

    found = true;
    paneHwnd = 99;
    EXPECT_EQ(findIeDocument(0, 1, found, paneHwnd), nullptr);
    EXPECT_TRUE(found); // the zero handle touches neither
    EXPECT_EQ(paneHwnd, 99u);
}

TEST_F(ChatWindows, APaneThatDoesNotAnswerGivesNothingAfterASecond) {
    const Hwnd p = pane(add("StandardFrame"), "<p id=mark>doc</p>");
    // elapsed measures time on the test loop's clock, so the waits below are exact simulated
    // milliseconds rather than real time.
    auto elapsed = [this](auto&& fn) {
        const auto start = m_td.loop().nowMs();
        fn();
        return m_td.loop().nowMs() - start;
    };
    m_td.desktop().setProcessReplyDelay(m_client, 1500);
    // getIeDocument waits at most 1000 ms. A 1500 ms reply delay therefore yields null after
    // exactly 1000 ms, a 400 ms delay yields the document after 400 ms, and a hung process yields
    // null within the same limit.
    EXPECT_EQ(elapsed([&] { EXPECT_EQ(getIeDocument(p), nullptr); }), 1000);
    m_td.desktop().setProcessReplyDelay(m_client, 400);
    EXPECT_EQ(elapsed([&] { EXPECT_EQ(docOf(getIeDocument(p)), "doc"); }), 400);
    m_td.desktop().setProcessReplyDelay(m_client, 0);
    m_td.setHung(m_client, true);
    EXPECT_LE(elapsed([&] { EXPECT_EQ(getIeDocument(p), nullptr); }), 1000);
    m_td.setHung(m_client, false);

    // A pane that answers 0 and a window that does not handle the message both give null.
    EXPECT_EQ(getIeDocument(pane(0, "")), nullptr);     // answers 0
    EXPECT_EQ(getIeDocument(add("NotAPane")), nullptr); // no such answer
    EXPECT_EQ(getIeDocument(0), nullptr);
}

class AccountReader : public ::testing::Test {
protected:
    ~AccountReader() override { setServedProgram(Program::Assistant); }
    desktop::TestDesktop m_td;
};

// Each case changes how the frame address carries the names: UTF-8 or GBK escapes, suid/tuid with
// asker, or a seller encoded twice. Every case must still give the buyer in lower case and the
// same seller.
TEST_F(AccountReader, ReadsBothAccountsInEveryAddressForm) {
    struct Case {
        const char* name;
        imsim::FrameKeys keys;
        std::string own;
    };
    const std::vector<Case> cases = {
        {"nick and from_nick, UTF-8", {}, "青禾宝小店"},
        {"GBK escapes", {.encoding = imsim::AccountEncoding::Gbk}, "青禾宝小店"},
        {"suid and tuid with asker", {.suid = true, .tuid = true, .asker = true}, "青禾宝小店"},
        {"seller encoded twice", {.sellerEncodedTwice = true}, "青禾宝小店"},
    };
    for (const auto& c : cases) {
        imsim::ImClientOptions options;
        options.look.keys = c.keys;
        imsim::ImClient client(options);
        const Hwnd chat = client.buyerSays("Tb买家Ab", "在吗");
        ASSERT_EQ(findChatWindow(chat), chat) << c.name;
        bool found = false;
        Hwnd framePane = 0;
        // The names are read from the second pane under the chat window, which findIeDocument
        // returns through framePane.
        findIeDocument(chat, 2, found, framePane);
        ASSERT_TRUE(found) << c.name;
        // Presetting both names to "old" shows that a successful read overwrites each of them.
        std::string buyer = "old", own = "old";
        EXPECT_TRUE(readChatNames(framePane, buyer, own)) << c.name;
        EXPECT_EQ(buyer, "tb买家ab") << c.name;
        EXPECT_EQ(own, c.own) << c.name;
    }
}

// The workbench is recognised as kind 2, and the same reader gives the names from its second pane
// once buyer2 is shown in it.
TEST_F(AccountReader, WorkbenchIsKindTwoWithTheSameReader) {
    imsim::ImClient client;
    client.buyerSays("buyer2", "hi");
    const Hwnd bench = client.openWorkbench();
    ASSERT_TRUE(client.showInWorkbench("buyer2"));
    EXPECT_EQ(findChatWindow(bench), bench);
    EXPECT_EQ(curChatKind, 2);
    bool found = false;
    Hwnd framePane = 0;
    findIeDocument(bench, 2, found, framePane);
    ASSERT_TRUE(found);
    std::string buyer, own;
    EXPECT_TRUE(readChatNames(framePane, buyer, own));
    EXPECT_EQ(buyer, "buyer2");
    EXPECT_EQ(own, "青禾宝小店");
}

TEST_F(AccountReader, TheAssistantRetriesAndTheRatingCheckerDoesNot) {
    imsim::ImClient client;
    const Hwnd chat = client.buyerSays("buyer3", "hi");
    const Hwnd framePane = client.partsOf(chat)->framePane;
    const desktop::Pid owner = desktop::getWindowThreadProcessId(framePane);

    // Answers again 10 ms later: the assistant's attempts, 1 ms apart, reach it.
    m_td.setHung(owner, true);
    m_td.loop().startTimer(
        10, [&] { m_td.setHung(owner, false); }, true);
    std::string buyer, own;
    EXPECT_TRUE(readChatNames(framePane, buyer, own));
    EXPECT_EQ(buyer, "buyer3");

    // Never answers: 30 attempts, then failure with the names untouched.
    m_td.setHung(owner, true);
    buyer = "kept";
    const auto start = m_td.loop().nowMs();
    EXPECT_FALSE(readChatNames(framePane, buyer, own));
    // With the owner hung for good, the 30 attempts take 30 ms of loop time, the read fails, and
    // buyer keeps its preset value.
    EXPECT_EQ(m_td.loop().nowMs() - start, 30);
    EXPECT_EQ(buyer, "kept");

    // Under RatingChecker there is only one attempt. The read fails even though the owner is
    // released 1 ms later.
    setServedProgram(Program::RatingChecker);
    m_td.loop().startTimer(
        1, [&] { m_td.setHung(owner, false); }, true);
    EXPECT_FALSE(readChatNames(framePane, buyer, own));
    EXPECT_EQ(buyer, "kept");
}

TEST_F(AccountReader, AnotherFrameLeavesTheNamesButCountsAsRead) {
    const desktop::Pid im = m_td.addProcess("aliim.exe");
    const auto getObject = desktop::registerWindowMessage("WM_HTML_GETOBJECT");
    // The "ads" iframe carries both nick and from_nick, but its names are not taken, and the
    // contentiframe address has no from_nick. readChatNames still returns true and leaves both
    // preset strings as they were.
    const auto proc = desktop::makeWndProc(
        [getObject](Hwnd h, desktop::Msg m, desktop::WParam w, desktop::LParam l) -> desktop::LResult {
            if (m == getObject)
                return desktop::lresultFromDocument("<iframe id=ads src='x?nick=a&from_nick=b&'></iframe>"
                                                    "<iframe id=contentiframe src='x?nick=c&'></iframe>");
            return desktop::defWindowProc(h, m, w, l);
        });
    const Hwnd p = m_td.addWindow(im, "Internet Explorer_Server", "", 0, proc);
    std::string buyer = "b0", own = "o0";
    EXPECT_TRUE(readChatNames(p, buyer, own));
    EXPECT_EQ(buyer, "b0");
    EXPECT_EQ(own, "o0");
}

} // namespace
