// Suggestions for the seller's modes and the two timers of the main window that work without a
// new chat window, on the virtual clock with the IM client simulator.

#include "../road/FakeKfHost.h"
#include "../road/RoadFixture.h"
#include "kefujiqiren/engine/KfHost.h"
#include "kefujiqiren/engine/ModFollowUp.h"
#include "kefujiqiren/engine/ModSearchForNotAuto.h"
#include "kefujiqiren/engine/ModkfFUN2.h"
#include "platform/html/Document.h"
#include "platform/html/Page.h"

#include <memory>

namespace qzn::engine {
namespace {

// The main window with a phrase page that is a parsed document.
class PageHost : public FakeKfHost {
public:
    PageHost() : m_page(html::Document::parseUtf8("<div id=showPC></div><div id=showAlways></div>")) {}
    html::Page* phrasePage() override { return m_withPage ? &m_page : nullptr; }
    std::string suggestions() { return m_page.innerHTML("showPC").value_or("<none>"); }
    html::ParsedPage m_page;
    // Stays true in every test shown, so phrasePage always returns the parsed page and never
    // nullptr.
    bool m_withPage = true;
};

class SuggestTest : public ::testing::Test {
protected:
    // The world must be ready before the fake host is installed as the global KfHost. runState 0
    // is the resting robot that the suggestion timer needs; the timer test sets it to 1 to show a
    // skipped tick.
    void SetUp() override {
        ASSERT_TRUE(world.ready());
        setKfHost(&host);
        memory().runState = 0;
        memory().workMode = 1;
    }
    // Clears the global host pointer so that no later code reaches this fixture's PageHost after
    // it is destroyed.
    void TearDown() override { setKfHost(nullptr); }

    // A knowledge base of n entries that all hold the keyword.
    void addEntries(int n, const std::string& keyword, const std::string& answer) {
        // Answers are numbered from 1, so 12 entries give "可以退1" to "可以退12" and every row stays
        // distinct.
        for (int i = 0; i < n; ++i)
            world.addKnowledge(keyword, "", answer + std::to_string(i + 1));
    }
    // The chat is addressed by its handle written as decimal text. The assertion stops the test
    // unless the reply reports Delivery::Sent.
    void sellerSends(Hwnd chat, const std::string& text) {
        activateWindow(chat); // as the seller would
        ASSERT_EQ(sendReply(std::to_string(chat), "", text), Delivery::Sent);
    }

    // Members are built in declaration order, so the desktop exists before the world, the host and
    // the client, and it is destroyed after them.
    dt::TestDesktop desk{"Qzn智能客服.exe"};
    RoadWorld world;
    PageHost host;
    imsim::ImClient client;
};

// Three of the four entries hold "发货" in their keyword or question: "发货", "发货快吗" and "发货地". "运费"
// holds it in neither, so the count row says 3.
TEST_F(SuggestTest, RowsOfTheFirstPhaseCountCutAndEscape) {
    memory().curBuyerName = "a<b";
    memory().curOwnName = "青禾宝小店";
    const std::string longAnswer = std::string(60, 'x');
    world.addKnowledge("发货", "什么时候发货", "今天发");
    world.addKnowledge("", "发货快吗", longAnswer);
    world.addKnowledge("运费", "", "包邮");
    world.addKnowledge("发货地", "", "<b>杭州</b> & 上海");

    const std::string rows = searchKnowledgeHtml("发货");
    // The first phase starts with the accounts row and then the key row, which carries a title.
    // The buyer name "a<b" comes out escaped as "a&lt;b".
    EXPECT_EQ(
        rows.find("<tr><td width=\"100%\" > 【<font color=blue>a&lt;b</font>】对卖家【青禾宝小店】</td></tr>"
                  "<tr><td width=\"100%\" > [<font color=red  title='发货'>发货</font>]</td></tr>"),
        0u);
    EXPECT_NE(rows.find(suggestionCountRow(3)), std::string::npos);
    EXPECT_NE(
        rows.find("<tr><td width=\"100%\"  ><font color=red>1.</font><font id='fntPCID1'  title='今天发　' "
                  "onclick=\" try{copyTxt('txtPCID1');showTooltip(1); }catch(e){}\"> 今天发</font> "
                  "<textarea cols=31 size=20 rows=7   id='txtPCID1'  style='display:none' > 今天发</textarea>"
                  "</td></tr>"),
        std::string::npos);
    // 60 characters: 47 and "..." shown, the whole answer in the title and the textarea.
    EXPECT_NE(rows.find("> " + longAnswer.substr(0, 47) + "...</font> "), std::string::npos);
    EXPECT_NE(rows.find("title='" + longAnswer + "　' "), std::string::npos);
    EXPECT_NE(rows.find("id='txtPCID2'  style='display:none' > " + longAnswer + "</textarea>"),
              std::string::npos);
    // An answer with markup shows as text; its textarea gives back the exact answer.
    EXPECT_NE(rows.find("> &lt;b&gt;杭州&lt;/b&gt; &amp; 上海</textarea>"), std::string::npos);
    // No raw "<b>" appears anywhere in the rows, so the markup answer is escaped in its shown text
    // and in its title as well.
    EXPECT_EQ(rows.find("<b>"), std::string::npos);
    EXPECT_EQ(rows.find("fntPCID3"), std::string::npos);
}

TEST_F(SuggestTest, TheLongestTailOfTheMessageIsTriedFirst) {
    // "货" alone is in both entries; the whole message "发货" only in one, and it is asked first.
    world.addKnowledge("运货", "", "运货的答案");
    world.addKnowledge("发货", "", "发货的答案");
    // "发货" is the whole message and only one keyword holds it, so the shorter tail "货" is never
    // tried and "运货" stays out.
    const std::string rows = searchForNotAuto("发货");
    EXPECT_NE(rows.find("共匹配到(<font color=red>1</font>)条答案"), std::string::npos) << rows;
    EXPECT_NE(rows.find("发货的答案"), std::string::npos);
    EXPECT_EQ(rows.find("运货的答案"), std::string::npos);
    // The last character alone is tried when no longer tail matches.
    const std::string tail = searchForNotAuto("到货");
    EXPECT_NE(tail.find("共匹配到(<font color=red>2</font>)条答案"), std::string::npos) << tail;
}

TEST_F(SuggestTest, TenAtMostSecondPhaseEmptyAndErrorTables) {
    // Twelve entries match, but the count row and the numbering stop at 10.
    addEntries(12, "退货", "可以退");
    const std::string rows = searchKnowledgeHtml("退货");
    EXPECT_NE(rows.find(suggestionCountRow(10)), std::string::npos);
    EXPECT_NE(rows.find("<font color=red>10.</font>"), std::string::npos);
    EXPECT_EQ(rows.find("<font color=red>11.</font>"), std::string::npos);

    // Only single characters match: the accounts line outside a row, the key row without title.
    memory().curBuyerName = "buyer1";
    memory().curOwnName = "shop";
    // No tail of "能退吗" ("能退吗", "退吗", "吗") lies inside "退货", so this result comes from the second
    // phase. Its count is still capped at 10.
    const std::string second = searchKnowledgeHtml("能退吗");
    EXPECT_EQ(second.find("【<font color=blue>buyer1</font>】对卖家【shop】<tr><td width=\"100%\" > "
                          "[<font color=red>能退吗</font>]</td></tr>" +
                          suggestionCountRow(10)),
              0u);

    // A message with no match in either phase gives an empty string, not even a count row.
    EXPECT_EQ(searchKnowledgeHtml("天气"), "");
    EXPECT_EQ(searchForNotAuto(""), "");
    // Unlike "天气", three quotes give a count row of 0 rather than an empty string.
    EXPECT_EQ(searchKnowledgeHtml("'''"), suggestionCountRow(0));
    // A "%" in the message matches itself only.
    EXPECT_EQ(searchKnowledgeHtml("%%"), "");

    // showMatchTable writes into the showPC div. The rows are wrapped in a 900px table, and empty
    // rows still leave the bare table shell.
    showMatchTable(rows);
    EXPECT_EQ(host.suggestions().find("<table width=\"900px\""), 0u);
    showMatchTable("");
    EXPECT_EQ(host.suggestions(),
              "<table width=\"900px\" style=\"border:none;  background:#fefefe;\">  </table>");
}

// Activation attaches only to a chat window or the workbench. A window of another process leaves
// the earlier attachment as it was.
TEST_F(SuggestTest, AttachesOnActivationOfEitherKindOnly) {
    const Hwnd chat = client.buyerSays("buyer1", "在吗");
    onChatWindowActivated(chat);
    EXPECT_EQ(memory().attachedChatHwnd, chat);
    EXPECT_EQ(memory().curBuyerName, "buyer1");
    EXPECT_EQ(memory().curOwnName, "青禾宝小店");

    const dt::Pid other = desk.addProcess("notepad.exe");
    onChatWindowActivated(desk.addWindow(other, "Notepad", "记事本"));
    EXPECT_EQ(memory().attachedChatHwnd, chat);

    const Hwnd bench = client.openWorkbench();
    client.buyerSays("buyer2", "你好");
    ASSERT_TRUE(client.showInWorkbench("buyer2"));
    // For the workbench, the buyer comes from the conversation it currently shows (buyer2), not
    // from the first buyer.
    onChatWindowActivated(bench);
    EXPECT_EQ(memory().attachedChatHwnd, bench);
    EXPECT_EQ(memory().curBuyerName, "buyer2");
}

TEST_F(SuggestTest, NewestBuyerMessageAcrossSellerMessages) {
    const Hwnd chat = client.buyerSays("buyer1", "第一句");
    client.buyerSays("buyer1", "第二 句\n换行");
    sellerSends(chat, "卖家的话");
    // The newest buyer line counts even though the seller spoke after it. Its space and line break
    // are removed. An unknown buyer gives an empty string.
    EXPECT_EQ(getLastBuyerMessage(chat, "buyer1"), "第二句换行");
    EXPECT_EQ(getLastBuyerMessage(chat, "nobody"), "");
}

TEST_F(SuggestTest, SuggestionTimerFollowsTheAttachedVisibleChatWhileTheRobotRests) {
    world.addKnowledge("发货", "", "今天发");
    const Hwnd chat = client.buyerSays("buyer1", "发货");
    onChatWindowActivated(chat);
    SuggestionSource last;

    // While the robot runs (runState 1), the tick does nothing and last.message stays empty.
    memory().runState = 1;
    timerWebSearchTick(last);
    EXPECT_EQ(last.message, "");
    memory().runState = 0;

    // With the robot resting, the attached visible chat's newest buyer message is searched and
    // recorded in last. Its table lands in showPC.
    timerWebSearchTick(last);
    EXPECT_EQ(last.message, "发货");
    EXPECT_NE(host.suggestions().find("txtPCID1"), std::string::npos);

    // The same message again is not searched again: a table written meanwhile stays.
    host.m_page.setInnerHTML("showPC", "kept");
    timerWebSearchTick(last);
    EXPECT_EQ(host.suggestions(), "kept");

    // A minimised chat window stops the suggestions until it shows again.
    client.buyerSays("buyer1", "天气");
    dt::showWindow(chat, dt::SW_MINIMIZE);
    // Minimised: the tick keeps the old message "发货" even though the buyer has since said "天气".
    timerWebSearchTick(last);
    EXPECT_EQ(last.message, "发货");
    dt::showWindow(chat, dt::SW_RESTORE);
    // Once the window is restored, "天气" is searched. It matches nothing, so the old table is
    // replaced by the empty table shell.
    timerWebSearchTick(last);
    EXPECT_EQ(last.message, "天气");
    EXPECT_EQ(host.suggestions(),
              "<table width=\"900px\" style=\"border:none;  background:#fefefe;\">  </table>");
}

TEST_F(SuggestTest, TheSameMessageFromAnotherBuyerGetsATableThatNamesThatBuyer) {
    world.addKnowledge("发货", "", "今天发");
    memory().curOwnName = "青禾宝小店";
    const Hwnd first = client.buyerSays("buyer1", "发货");
    onChatWindowActivated(first);
    SuggestionSource last;
    timerWebSearchTick(last);
    EXPECT_NE(host.suggestions().find("【<font color=\"blue\">buyer1</font>】"), std::string::npos);

    const Hwnd second = client.buyerSays("buyer2", "发货");
    onChatWindowActivated(second);
    // Same text as before, but the buyer and the chat changed, so last is updated to buyer2's chat
    // and the table is rebuilt.
    timerWebSearchTick(last);
    EXPECT_EQ(last.buyer, "buyer2");
    EXPECT_EQ(last.chat, second);
    EXPECT_NE(host.suggestions().find("【<font color=\"blue\">buyer2</font>】"), std::string::npos);
    EXPECT_EQ(host.suggestions().find("buyer1"), std::string::npos);
}

// Timer2: the buyer slots as the full-automatic road leaves them.
class FollowUpTest : public SuggestTest {
protected:
    // poorLimit 2 and regreetMinutes 1 are the thresholds that the follow-up tests count against.
    void SetUp() override {
        SuggestTest::SetUp();
        memory().settings.poorLimit = 2;
        memory().settings.regreetMinutes = 1;
    }
    // Opens a chat by a buyer message, registers the buyer, then overwrites the slot's fields
    // directly. limitTime is set to the virtual clock's now, so the regreet interval counts from
    // this call.
    Hwnd slotFor(const std::string& buyer, std::int16_t poor, const std::string& lastReply) {
        const Hwnd chat = client.buyerSays(buyer, "在吗");
        rememberBuyer(buyer);
        BuyerSlot& slot = memory().buyerSlots[static_cast<std::size_t>(findBuyerSlot(buyer))];
        slot.poorCount = poor;
        slot.chatWindow = chat;
        slot.lastReply = lastReply;
        slot.limitTime = loop::current().epochMs();
        return chat;
    }
    BuyerSlot& slotOf(const std::string& buyer) {
        return memory().buyerSlots[static_cast<std::size_t>(findBuyerSlot(buyer))];
    }
};

// buyer1 (poor 0) and buyer2 (poor 2, equal to the limit) are both within the limit. Each tick
// sends one "?," plus the trimmed last reply, closes that chat and zeroes the slot's window. The
// third tick finds nothing left.
TEST_F(FollowUpTest, WithinTheLimitTheLastReplyAgainOneBuyerPerTick) {
    const Hwnd a = slotFor("buyer1", 0, " 今天发货 ");
    const Hwnd b = slotFor("buyer2", 2, "包邮");
    timer2Tick();
    EXPECT_EQ(sentTexts(client), (std::vector<std::string>{"?,今天发货"}));
    EXPECT_FALSE(client.isOpen(a));
    EXPECT_EQ(slotOf("buyer1").chatWindow, 0u);
    EXPECT_TRUE(client.isOpen(b));
    timer2Tick();
    EXPECT_EQ(sentTexts(client), (std::vector<std::string>{"?,今天发货", "?,包邮"}));
    EXPECT_FALSE(client.isOpen(b));
    timer2Tick();
    EXPECT_EQ(sentTexts(client).size(), 2u);
}

// A poor count of 3 exceeds the limit of 2. Exactly 60000 ms is not enough; at 61000 ms "还在吗？" is
// sent, the count resets to 0 and the slot keeps its window handle although the chat is closed.
TEST_F(FollowUpTest, OverTheLimitGreetsAgainOnceTheIntervalHasPassed) {
    const Hwnd a = slotFor("buyer1", 3, "x");
    desk.loop().runFor(60'000);
    timer2Tick();
    EXPECT_TRUE(sentTexts(client).empty()) << "60 seconds are not more than one minute";
    desk.loop().runFor(1'000);
    timer2Tick();
    EXPECT_EQ(sentTexts(client), (std::vector<std::string>{"还在吗？"}));
    EXPECT_FALSE(client.isOpen(a));
    EXPECT_EQ(slotOf("buyer1").poorCount, 0);
    EXPECT_EQ(slotOf("buyer1").chatWindow, a);

    // 547 minutes do not fit the 16-bit product: no greeting.
    memory().settings.regreetMinutes = 547;
    slotFor("buyer2", 3, "y");
    desk.loop().runFor(600 * 60'000);
    timer2Tick();
    EXPECT_EQ(sentTexts(client).size(), 1u);
}

// workMode 0 pastes the follow-up but never sends it.
TEST_F(FollowUpTest, ManualModePastesOnlyAndAFollowUpThatCannotReachItsWindowWaits) {
    memory().workMode = 0;
    const Hwnd a = slotFor("buyer1", 0, "在的");
    timer2Tick();
    EXPECT_EQ(eventsOf(client, "paste").size(), 1u);
    EXPECT_TRUE(sentTexts(client).empty());

    // The clipboard is held by another program: nothing typed, the slot stays for a later tick.
    memory().workMode = 1;
    const Hwnd b = slotFor("buyer2", 0, "好的");
    // While another program holds the clipboard, the tick leaves the slot and its window
    // untouched. The next tick, with the clipboard free, sends "?,好的".
    desk.holdClipboard(true);
    timer2Tick();
    EXPECT_EQ(slotOf("buyer2").chatWindow, b);
    EXPECT_TRUE(client.isOpen(b));
    desk.holdClipboard(false);
    timer2Tick();
    EXPECT_EQ(sentTexts(client), (std::vector<std::string>{"?,好的"}));
    (void)a;
}

// runState 1 with workMode 2. The watcher below steals the foreground each time the chat is
// activated, so the follow-up cannot reach its window.
TEST_F(FollowUpTest, AFollowUpThatLostItsWindowKeepsTheSlotsLastReplyWhileTheRobotRuns) {
    memory().runState = 1;
    memory().workMode = 2;
    const Hwnd chat = slotFor("buyer1", 0, "好的");
    // The seller works in another program and takes the front back whenever the chat comes up.
    const dt::Pid notepad = desk.addProcess("notepad.exe");
    const Hwnd other = desk.addWindow(notepad, "Notepad", "无标题 - 记事本");
    const Hwnd edit = desk.addWindow(notepad, "Edit", "", other, nullptr, dt::WS_CHILD | dt::WS_VISIBLE);
    bool takeBack = true;
    const dt::Msg shellMsg = dt::registerWindowMessage("SHELLHOOK");
    const Hwnd watcher = desk.addWindow(
        desk.self(), "Watcher", "", 0, dt::makeWndProc([&](Hwnd h, dt::Msg m, dt::WParam wp, dt::LParam lp) {
            // Reacts only to the shell's window-activated notice for this chat, and only while
            // takeBack is set.
            if (takeBack && m == shellMsg && wp == dt::HSHELL_WINDOWACTIVATED &&
                static_cast<Hwnd>(lp) == chat) {
                dt::setForegroundWindow(other);
                dt::setFocus(edit);
            }
            return dt::defWindowProc(h, m, wp, lp);
        }),
        0);
    // Without this registration the watcher would never receive the SHELLHOOK message.
    dt::registerShellHookWindow(watcher);

    // Nothing is sent, and the slot keeps its last reply and window for a later tick.
    timer2Tick();
    EXPECT_TRUE(sentTexts(client).empty());
    EXPECT_EQ(slotOf("buyer1").lastReply, "好的");
    EXPECT_EQ(slotOf("buyer1").chatWindow, chat);

    // With the foreground no longer taken back, the same slot's reply is sent.
    takeBack = false;
    timer2Tick();
    EXPECT_EQ(sentTexts(client), (std::vector<std::string>{"?,好的"}));
    // Deregistered before the lambda's captured locals go out of scope.
    dt::deregisterShellHookWindow(watcher);
}

} // namespace
} // namespace qzn::engine
