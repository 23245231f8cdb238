#include "ImSimFixture.h"

#include <set>

namespace qzn::imsim {
namespace {

using ImClientTest = ImSimFixture;

const std::string kSeller = "青禾宝小店";

TEST_F(ImClientTest, BuyerChatWindowHasTheShapeTheReadersRecognise) {
    dt::Hwnd frame = m_client.buyerSays("tb_buyer1", "在吗");
    ASSERT_NE(frame, 0u);
    auto parts = m_client.partsOf(frame);
    ASSERT_TRUE(parts);

    EXPECT_EQ(dt::getClassName(frame), "StandardFrame");
    EXPECT_EQ(dt::getWindowText(frame), "tb_buyer1 - " + kSeller);
    EXPECT_EQ(m_td.desktop().process(dt::getWindowThreadProcessId(frame))->exeName, "aliim.exe");
    EXPECT_EQ(dt::findWindowEx(frame, 0, std::string("SuperTabCtrl"), std::nullopt), parts->tabs);
    EXPECT_EQ(panesBelow(frame), (std::vector<dt::Hwnd>{parts->messagePane, parts->framePane}));
    EXPECT_EQ(dt::getForegroundWindow(), frame);
    EXPECT_EQ(dt::getFocus(), parts->input);

    m_td.loop().runPending();
    EXPECT_EQ(m_notices, (std::vector<std::pair<dt::WParam, dt::Hwnd>>{{dt::HSHELL_WINDOWCREATED, frame}}));

    EXPECT_EQ(lastMessageOf(parts->messagePane, "tb_buyer1"), "在吗");
    auto frames = paneDocument(parts->framePane);
    ASSERT_TRUE(frames);
    auto iframes = frames->getElementsByTagName("iframe");
    ASSERT_EQ(iframes.size(), 1u);
    EXPECT_EQ(iframes[0].id(), "contentiframe");
    EXPECT_EQ(iframes[0].src(), frameAddress("tb_buyer1", kSeller, {}));
    EXPECT_NE(iframes[0].src().find("&from_nick=%E9%9D%92%E7%A6%BE"), std::string::npos);
}

TEST_F(ImClientTest, EveryWindowLeavesRoomOnTheScreenForThePanelDockedAtItsLeftEdge) {
    // The rating checker's panel: 4150 x 7100 twips, docked at the left edge, 648 twips below
    // the top of a buyer's window and 20 twips below the workbench's.
    const int panelWidth = dt::twipsToPixels(4150);
    const int panelHeight = dt::twipsToPixels(7100);
    for (const auto& [width, height] : {std::pair{1366, 768}, {1280, 1024}, {1024, 768}}) {
        m_td.setScreenSize(width, height);
        const dt::Rect work = dt::workArea();
        for (dt::Hwnd w : m_client.chatWindows())
            dt::sendMessage(w, dt::WM_CLOSE, 0, 0);
        std::vector<dt::Hwnd> windows;
        for (int i = 0; i < 10; ++i)
            windows.push_back(m_client.buyerSays("tb_" + std::to_string(i), "在吗"));
        windows.push_back(m_client.openWorkbench());
        std::set<std::pair<int, int>> corners;
        for (dt::Hwnd w : windows) {
            dt::Rect r;
            ASSERT_TRUE(dt::getWindowRect(w, r));
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " " + dt::getWindowText(w));
            const int panelTop = r.top + dt::twipsToPixels(w == m_client.workbench() ? 20 : 648);
            EXPECT_GE(r.left - panelWidth, work.left);
            EXPECT_LE(panelTop + panelHeight, work.bottom);
            EXPECT_GE(r.top, work.top + 10);
            if (r.width() + panelWidth < work.width()) // the workbench is wider than a small screen's room
                EXPECT_LE(r.right, work.right);
            EXPECT_LE(r.bottom, work.bottom);
            corners.insert({r.left, r.top});
        }
        EXPECT_GE(corners.size(), 4u) << "new windows cascade";
        dt::sendMessage(m_client.workbench(), dt::WM_CLOSE, 0, 0);
    }
}

TEST_F(ImClientTest, WorkbenchHasTheShapeTheReadersRecognise) {
    m_client.buyerSays("tb_a", "你好");
    dt::Hwnd wb = m_client.openWorkbench();
    ASSERT_NE(wb, 0u);
    EXPECT_EQ(m_client.openWorkbench(), wb);
    auto parts = m_client.partsOf(wb);
    ASSERT_TRUE(parts);

    EXPECT_EQ(dt::getClassName(wb), "StandardWindow");
    EXPECT_EQ(dt::getWindowText(wb), kSeller + "--客服工作台");
    dt::Hwnd header = dt::findWindowEx(wb, 0, std::string("StandardWindow"), std::nullopt);
    EXPECT_NE(dt::findWindowEx(header, 0, std::string("ToolBarPlus"), std::nullopt), 0u);
    auto classes = classesBelow(wb);
    EXPECT_NE(std::find(classes.begin(), classes.end(), "WWUI.SuperListView"), classes.end());
    EXPECT_EQ(panesBelow(wb), (std::vector<dt::Hwnd>{parts->messagePane, parts->framePane}));

    // Nobody shown yet: the panes hold no messages and no frame.
    EXPECT_EQ(lastMessageOf(parts->messagePane, "tb_a"), std::nullopt);
    ASSERT_TRUE(paneDocument(parts->framePane));
    EXPECT_TRUE(paneDocument(parts->framePane)->getElementsByTagName("iframe").empty());

    ASSERT_TRUE(m_client.showInWorkbench("tb_a"));
    EXPECT_EQ(lastMessageOf(parts->messagePane, "tb_a"), "你好");
    auto iframes = paneDocument(parts->framePane)->getElementsByTagName("iframe");
    ASSERT_EQ(iframes.size(), 1u);
    EXPECT_EQ(iframes[0].src(), frameAddress("tb_a", kSeller, {}));
}

TEST_F(ImClientTest, MessagesForAnOpenWindowAreAppendedAndEscaped) {
    dt::Hwnd a = m_client.buyerSays("tb_a", "第一句");
    dt::Hwnd again = m_client.buyerSays("tb_a", "<b>x</b> & \"y\"\n第二行");
    dt::Hwnd b = m_client.buyerSays("b<&>", "hi");
    EXPECT_EQ(again, a);
    EXPECT_NE(b, a);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"open", "buyer", "buyer", "open", "buyer"}));

    auto doc = paneDocument(m_client.partsOf(a)->messagePane);
    ASSERT_TRUE(doc);
    auto divs = doc->getElementsByTagName("div");
    ASSERT_EQ(divs.size(), 2u);
    EXPECT_EQ(divs[0].innerText(), "第一句");
    EXPECT_EQ(divs[1].innerText(), "<b>x</b> & \"y\"\n第二行");
    EXPECT_EQ(lastMessageOf(m_client.partsOf(b)->messagePane, "b<&>"), "hi");
    EXPECT_EQ(m_client.buyerSays("", "nobody"), 0u);
}

TEST_F(ImClientTest, PasteSendAndCloseKeysWriteTheTranscript) {
    dt::Hwnd frame = m_client.buyerSays("tb_a", "什么时候发货？");
    auto parts = *m_client.partsOf(frame);

    // Nothing to send yet, and a clipboard held by another program pastes nothing.
    press(dt::VK_MENU, 'S');
    m_td.holdClipboard(true);
    press(dt::VK_CONTROL, 'V');
    m_td.loop().runPending();
    m_td.holdClipboard(false);
    EXPECT_EQ(m_client.inputText(frame), "");

    putOnClipboard("亲，下午四点前");
    m_td.loop().runFor(500);
    press(dt::VK_CONTROL, 'V');
    m_td.loop().runPending();
    EXPECT_EQ(m_client.inputText(frame), "亲，下午四点前");
    putOnClipboard("发货哦");
    dt::sendMessage(parts.input, dt::WM_PASTE, 0, 0);
    EXPECT_EQ(m_client.inputText(frame), "亲，下午四点前发货哦");

    m_td.loop().runFor(500);
    press(dt::VK_MENU, 'S');
    m_td.loop().runPending();
    EXPECT_EQ(m_client.inputText(frame), "");
    EXPECT_EQ(lastMessageOf(parts.messagePane, kSeller), "亲，下午四点前发货哦");
    EXPECT_EQ(lastMessageOf(parts.messagePane, "tb_a"), "什么时候发货？");

    m_td.loop().runFor(1500);
    dt::postMessage(frame, dt::WM_CLOSE, 0, 0);
    m_td.loop().runPending();
    EXPECT_FALSE(dt::isWindow(frame));
    EXPECT_EQ(m_client.chatWindowOf("tb_a"), 0u);
    EXPECT_EQ(m_notices, (std::vector<std::pair<dt::WParam, dt::Hwnd>>{{dt::HSHELL_WINDOWCREATED, frame},
                                                                       {dt::HSHELL_WINDOWDESTROYED, frame}}));

    const std::vector<TranscriptEvent> expected = {
        {0, "open", "tb_a", frame, ""},
        {0, "buyer", "tb_a", frame, "什么时候发货？"},
        {500, "paste", "tb_a", frame, "亲，下午四点前"},
        {500, "paste", "tb_a", frame, "发货哦"},
        {1000, "send", "tb_a", frame, "亲，下午四点前发货哦"},
        {2500, "close", "tb_a", frame, ""},
    };
    EXPECT_EQ(m_client.transcript().events(), expected);
}

TEST_F(ImClientTest, PaneVariantsAnswerAsTheyShould) {
    ChatWindowLook none{PaneMode::None, {}};
    ChatWindowLook empty{PaneMode::EmptyDocument, {}};
    ChatWindowLook hung{PaneMode::Hung, {}};
    ChatWindowLook gbk;
    gbk.keys = {true, true, true, AccountEncoding::Gbk, false};
    m_client.setLook("none", none);
    m_client.setLook("empty", empty);
    m_client.setLook("hung", hung);
    m_client.setLook("小红", gbk);

    EXPECT_TRUE(panesBelow(m_client.buyerSays("none", "x")).empty());

    auto emptyPanes = panesBelow(m_client.buyerSays("empty", "x"));
    ASSERT_EQ(emptyPanes.size(), 2u);
    EXPECT_EQ(readPane(emptyPanes[0]), "");
    EXPECT_EQ(readPane(emptyPanes[1]), "");

    dt::Hwnd hungFrame = m_client.buyerSays("hung", "x");
    auto hungPanes = panesBelow(hungFrame);
    ASSERT_EQ(hungPanes.size(), 2u);
    const std::int64_t before = m_td.loop().nowMs();
    EXPECT_EQ(readPane(hungPanes[0]), std::nullopt);
    EXPECT_EQ(m_td.loop().nowMs() - before, 1000);
    // The window itself still takes keys and WM_CLOSE.
    EXPECT_EQ(dt::getWindowThreadProcessId(hungFrame), m_client.processId());
    dt::sendMessage(hungFrame, dt::WM_CLOSE, 0, 0);
    EXPECT_FALSE(dt::isWindow(hungFrame));

    auto gbkPanes = panesBelow(m_client.buyerSays("小红", "x"));
    auto iframes = paneDocument(gbkPanes.at(1))->getElementsByTagName("iframe");
    ASSERT_EQ(iframes.size(), 1u);
    EXPECT_NE(iframes[0].src().find("suid=%D0%A1%BA%EC&"), std::string::npos) << iframes[0].src();
    EXPECT_NE(iframes[0].src().find("&asker=wangwang"), std::string::npos);
}

} // namespace
} // namespace qzn::imsim
