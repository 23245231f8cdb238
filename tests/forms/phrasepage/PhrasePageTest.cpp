// The phrase page in the real browser engine: the table CreateTB writes, the category picker and
// the search box, and the four polling timers on the virtual clock with the IM client simulator.

#include "imsim/ImClient.h"
#include "kefujiqiren/engine/ModKfjqr.h"
#include "kefujiqiren/engine/ModSearchForNotAuto.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/engine/ModkfFUN2.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "kefujiqiren/mainwindow/PhrasePanel.h"
#include "kefujiqiren/mainwindow/PhraseTable.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/html/web/WebPage.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace qzn;
using namespace qzn::desktop;
using qzn::mainwindow::FrmKf;

namespace {

namespace fs = std::filesystem;

const std::string k42 =
    std::string(14, 'a') + "二十个汉字二十个汉字二十个汉字二十个汉字ABCDEFGH"; // 42 characters
const std::string kScript = "<script>document.title='hacked'</script>'\"&amp;";

// Table of the filters that CreateTB's query applies, on the database alone.
class PhraseQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.path.empty());
        m_folder = m_temp.path;
        auto db = db::Database::create(m_folder + "/answer.dll");
        ASSERT_TRUE(db.ok()) << db.error();
        for (const auto& [asw, type] :
             std::vector<std::pair<std::string, std::string>>{{"亲，包邮的哦", "售前"},
                                                              {"its fine", "其他"},
                                                              {"退货请联系客服", "售后"},
                                                              {"100%正品", " 售前 "}})
            ASSERT_TRUE(db->addRow("qzn_always", {{"ASW", db::Value(asw)}, {"aType", db::Value(type)}}));
        engine::resetMemory();
        engine::buildConnString(m_folder + "/answer.dll");
    }
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-phrase"};
    std::string m_folder;
};

TEST_F(PhraseQueryTest, CategoryAndSearchFilters) {
    struct Case {
        const char* type;
        const char* search;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"", "", {4, 3, 2, 1}},
        {"所有分类", "", {4, 3, 2, 1}},
        {"选择分类", "", {4, 3, 2, 1}},
        {"售前", "", {1}}, // the category compares with the stored value
        {"售后", "退货", {3}},
        {"", "售", {4, 3, 1}},   // the category is searched too
        {"", "it's", {2}},       // the apostrophe is removed
        {"", "%", {4, 3, 2, 1}}, // "%" keeps its pattern meaning
        {"", "0_%", {4}},
        {"", "没有的", {}},
    };
    for (const Case& c : cases) {
        const auto rows = mainwindow::queryPhrases(c.type, c.search);
        ASSERT_TRUE(rows) << c.type << "/" << c.search;
        std::vector<std::int64_t> ids;
        for (const auto& r : *rows)
            ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids) << c.type << "/" << c.search;
    }
    ASSERT_TRUE(db::Database::open(m_folder + "/answer.dll")
                    ->execute("update qzn_always set ASW = NULL where id = 2")
                    .ok());
    EXPECT_FALSE(mainwindow::queryPhrases("", "")) << "a phrase without text ends the build";
}

TEST_F(PhraseQueryTest, RowsAreReadWhenShownAndKeepTheirNumbers) {
    auto db = db::Database::open(m_folder + "/answer.dll");
    ASSERT_TRUE(db.ok());
    const auto list = mainwindow::PhraseList::query(*db, "", "");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4);
    ASSERT_TRUE(db->execute("update qzn_always set ASW = ' 改过的 ' where id = 2").ok());
    ASSERT_TRUE(db->deleteRow("qzn_always", 3).ok());
    const auto rows = list->rows(*db, 0, 4);
    ASSERT_TRUE(rows);
    std::vector<std::tuple<int, std::int64_t, std::string>> got;
    for (const auto& [n, row] : *rows)
        got.emplace_back(n, row.id, row.text);
    // A phrase deleted since the query is left out; the others keep their numbers, with the text
    // as it is now, trimmed.
    EXPECT_EQ(got, (std::vector<std::tuple<int, std::int64_t, std::string>>{
                       {1, 4, "100%正品"}, {3, 2, "改过的"}, {4, 1, "亲，包邮的哦"}}));
    const auto tail = list->rows(*db, 3, 9);
    ASSERT_TRUE(tail);
    ASSERT_EQ(tail->size(), 1u);
    EXPECT_EQ((*tail)[0].n, 4);
}

TEST_F(PhraseQueryTest, TableHtmlRowsCountAndEscaping) {
    using mainwindow::PhraseRow;
    const std::string empty = mainwindow::phraseTableHtml({});
    EXPECT_NE(empty.find("共<font color=red>0</font>条常用语"), std::string::npos);
    EXPECT_EQ(empty.substr(empty.size() - 8), "</table>");

    const std::string html = mainwindow::phraseTableHtml(
        {PhraseRow{7, k42 + "X", "售前"}, PhraseRow{5, k42, ""}, PhraseRow{3, kScript, "<b>"}});
    EXPECT_NE(html.find("共<font color=red>3</font>条常用语"), std::string::npos);
    // 43 characters: 42 and "..."; 42 characters whole.
    EXPECT_NE(html.find("}catch(e){}\"> " + k42 + "...</font>"), std::string::npos);
    EXPECT_NE(html.find("}catch(e){}\"> " + k42 + "</font>"), std::string::npos);
    EXPECT_NE(html.find("title='" + k42 + "X　' "), std::string::npos);
    EXPECT_NE(
        html.find("<font id='fntID3'  title='&lt;script&gt;document.title=&#39;hacked&#39;&lt;/script&gt;"),
        std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("[<font color=blue>&lt;b&gt;]</td></tr> "), std::string::npos);
    EXPECT_NE(html.find("ondblclick='try{editMyText(7)}catch(e){}' >1.</font>"), std::string::npos);
    EXPECT_NE(html.find("onclick=\" try{copyTxt('txtID3');showTooltip(3); }catch(e){}\"> "),
              std::string::npos);
}

// A page slower than the timers: every read waits while the loop runs, and each timer ticks again
// meanwhile. A tick reads once for itself and once for each timer that ticked during it, then
// gives the loop back; before, it went on reading for the ticks that came during those reads.
class SlowPage : public html::Page {
public:
    std::function<void()> duringRead;
    std::vector<std::string> reads;

    std::optional<std::string> value(std::string_view id) override {
        reads.emplace_back(id);
        // A bound for the fault this shows, which would read without end.
        if (reads.size() < 1000 && duringRead)
            duringRead();
        return std::nullopt;
    }
    bool setValue(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> innerHTML(std::string_view) override { return std::nullopt; }
    bool setInnerHTML(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> innerText(std::string_view) override { return std::nullopt; }
    std::optional<std::string> attribute(std::string_view, std::string_view) override { return std::nullopt; }
    bool click(std::string_view) override { return false; }
    std::optional<std::vector<std::pair<std::string, std::string>>> links() override { return std::nullopt; }
    bool clickLink(std::string_view) override { return false; }
    std::optional<std::string> bodyText() override { return std::nullopt; }
    std::optional<std::string> bodyHTML() override { return std::nullopt; }
    bool appendHtml(std::string_view) override { return false; }
    std::optional<std::string> documentHtml() override { return std::nullopt; }
};

TEST(PhrasePanelTicks, ATickOnAPageSlowerThanTheTimersGivesTheLoopBack) {
    ui::testApplication();
    QLineEdit key, search;
    QWidget frame;
    QListWidget list;
    QPushButton close;
    SlowPage page;
    mainwindow::PhrasePanel panel(
        {&key, &search, &frame, &list, &close}, [&]() -> html::Page* { return &page; }, nullptr);
    page.duringRead = [&] {
        panel.TimerPasteTick();
        panel.TimerDelTick();
        panel.TimerEditTick();
        panel.TimerOnlineEditTick();
    };
    panel.TimerOnlineEditTick();
    EXPECT_EQ(page.reads, (std::vector<std::string>{"txtOnlineID", "txtChatClick", "txtMyDelId",
                                                    "txtMyEditId", "txtOnlineID"}));
    // The ticks that came during those reads run after the next one.
    page.reads.clear();
    page.duringRead = nullptr;
    panel.TimerEditTick();
    EXPECT_EQ(page.reads,
              (std::vector<std::string>{"txtMyEditId", "txtChatClick", "txtMyDelId", "txtOnlineID"}));
}

// The main window with the real page, a knowledge database of phrases and the IM client.
class PhrasePageTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

    void SetUp() override {
        ASSERT_FALSE(m_temp.path.empty());
        m_folder = m_temp.path;
        const std::string bin = m_folder + "/bin";
        fs::create_directories(bin + "/image");
        for (const char* f : {"show.htm", "image/edit.gif", "image/del.gif"})
            fs::copy_file(std::string(QZN_PROGRAM_FOLDER) + "/" + f, bin + "/" + f);
        {
            auto db = db::Database::create(bin + "/answer.dll");
            ASSERT_TRUE(db.ok()) << db.error();
            for (const auto& [asw, type] : std::vector<std::pair<std::string, std::string>>{
                     {"亲，在的", "售前"}, {"包邮哦", "售前"}, {kScript, "其他"}, {"退货请联系客服", "售后"}})
                ASSERT_TRUE(db->addRow("qzn_always", {{"ASW", db::Value(asw)}, {"aType", db::Value(type)}}));
        }
        paths::setProgramFolder(bin);
        paths::setRoot(m_folder + "/root");
        ui::setProgramTitle("青禾宝智能客服人");
        shared::setServedProgram(shared::Program::Assistant);
        engine::resetMemory();
        engine::resetDeliveryState();
        engine::memory().iniPath = m_folder + "/qzn.ini";
        shared::curChatHwnd = 0;
        form = std::make_unique<FrmKf>();
        form->show();
        ASSERT_NE(form->webPage(), nullptr);
        ASSERT_TRUE(qzn::testing::waitUntil([&] {
            pump();
            return !form->webPage()->isLoading() && tableHtml().find("fntAwaysCount") != std::string::npos;
        })) << "the phrase page did not load";
        m_desk.clearRecords();
        m_desk.messageBoxes().clear();
    }
    void TearDown() override {
        form.reset();
        client.reset();
        engine::resetMemory();
        engine::resetDeliveryState();
        paths::setProgramFolder({});
        paths::setRoot({});
    }

    void pump() { m_desk.loop().doEvents(); }
    html::WebPage& page() { return *form->webPage(); }
    std::string tableHtml() { return form->webPage()->innerHTML("showAlways").value_or(""); }
    std::string run(const std::string& script) {
        auto v = page().runScript(script);
        return v ? v->toString().toStdString() : std::string("<no answer>");
    }
    // A person's click on an element of the page: its own handlers run.
    void clickElement(const std::string& id, const char* type = "click") {
        run("(function(){var e=document.getElementById(" + html::WebPage::jsString(id) +
            ");e.dispatchEvent(new MouseEvent('" + type + "',{bubbles:true}));return 1;})()");
    }
    std::vector<std::int64_t> shownIds() {
        std::vector<std::int64_t> ids;
        const std::string t = tableHtml();
        for (std::size_t at = 0; (at = t.find("id=\"fntID", at)) != std::string::npos;) {
            at += 9;
            ids.push_back(std::stoll(t.substr(at)));
        }
        return ids;
    }
    Hwnd openChat(const std::string& buyer) {
        if (!client)
            client = std::make_unique<imsim::ImClient>();
        const Hwnd w = client->buyerSays(buyer, "在吗");
        shared::curChatHwnd = w;
        return w;
    }
    std::string tip() { return run("document.getElementById('pasteTip').textContent"); }
    // The texts the chat window sent, in order.
    std::vector<std::string> sentTexts(Hwnd chat) {
        std::vector<std::string> out;
        for (const auto& e : client->transcript().events())
            if (e.event == "send" && e.window == chat)
                out.push_back(e.text);
        return out;
    }
    std::vector<std::string> events(const std::string& kind) {
        std::vector<std::string> out;
        for (const auto& e : client->transcript().events())
            if (e.event == kind)
                out.push_back(e.text);
        return out;
    }
    void tick(int ms = 300) { m_desk.loop().runFor(ms); }
    // Ticks until a delivery has finished.
    void settle() { m_desk.loop().runFor(4000); }

    TestDesktop m_desk{"Qzn智能客服.exe"};
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-page"};
    std::string m_folder;
    std::unique_ptr<imsim::ImClient> client;
    std::unique_ptr<FrmKf> form;
};

TEST_F(PhrasePageTest, LoadFillsTheTableAndThePicker) {
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{4, 3, 2, 1}));
    EXPECT_NE(tableHtml().find("共<font color=\"red\">4</font>条常用语"), std::string::npos);
    // Categories in the order of their newest phrase, then "所有分类", selected and in TxtKey.
    std::vector<std::string> items;
    for (int i = 0; i < form->LstFenlei()->count(); ++i)
        items.push_back(form->LstFenlei()->item(i)->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"售后", "其他", "售前", "所有分类"}));
    EXPECT_EQ(form->TxtKey()->text().toStdString(), "所有分类");
    // A phrase holding markup shows as written and runs nothing.
    EXPECT_EQ(run("document.getElementById('fntID3').title"), kScript + "　");
    EXPECT_EQ(run("document.getElementById('txtID3').value"), " " + kScript);
    EXPECT_EQ(run("document.title"), "常用语");

    // The picker: TxtKey's mouse-up shows it, a choice and "显示分类" filter the table.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(form->TxtKey(), &up);
    EXPECT_TRUE(form->FrameFenlei()->isVisible());
    form->LstFenlei()->setCurrentRow(2);
    EXPECT_EQ(form->TxtKey()->text().toStdString(), "售前");
    form->FrameFenlei()->findChild<QPushButton*>("cmdCloseFenlei")->click();
    EXPECT_FALSE(form->FrameFenlei()->isVisible());
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2, 1}));

    // The search box: the placeholder goes on a click, each key release rebuilds the table.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(form->txtSearch(), &press);
    EXPECT_EQ(form->txtSearch()->text().toStdString(), "");
    for (const char* typed : {"包", "包邮"}) {
        form->txtSearch()->setText(QString::fromUtf8(typed));
        QKeyEvent key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(form->txtSearch(), &key);
    }
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2}));
}

TEST_F(PhrasePageTest, AClickPastesOncePerNewValueManualOnlyPastesSemiSends) {
    const Hwnd chat = openChat("buyer1");
    engine::memory().workMode = 0;
    clickElement("fntID2");
    tick();
    settle();
    clickElement("fntID2"); // the same phrase again: nothing
    tick();
    settle();
    EXPECT_EQ(events("paste"), (std::vector<std::string>{"包邮哦"}));
    EXPECT_TRUE(events("send").empty());
    EXPECT_EQ(client->inputText(chat), "包邮哦");
    EXPECT_EQ(form->phrasePanel().lastPastedText(), "包邮哦");

    engine::memory().workMode = 1;
    for (const char* id : {"fntID3", "fntID2"}) {
        clickElement(id);
        tick();
        settle();
    }
    // The phrase with markup pastes as stored; A B A pastes three times.
    EXPECT_EQ(events("paste"), (std::vector<std::string>{"包邮哦", kScript, "包邮哦"}));
    EXPECT_EQ(events("send"), (std::vector<std::string>{"包邮哦" + kScript, "包邮哦"}));
    EXPECT_TRUE(client->isOpen(chat));
}

TEST_F(PhrasePageTest, AClickWithoutAChatWindowTypesNothingAnywhere) {
    // Another program's window has the keyboard; there is no current chat window.
    const Pid other = m_desk.addProcess("notepad.exe");
    const Hwnd note = m_desk.addWindow(other, "Notepad", "无标题 - 记事本");
    setForegroundWindow(note);
    setFocus(note);
    engine::memory().workMode = 1;
    clickElement("fntID1");
    tick();
    settle();
    EXPECT_TRUE(m_desk.chords().empty());
    // Nothing reached a chat, and the tip says so; a click again tries again.
    EXPECT_EQ(form->phrasePanel().lastPastedText(), "");
    EXPECT_EQ(tip(), "第4条没能送往聊天窗口");
}

TEST_F(PhrasePageTest, TheSameTextPastesOnceIntoAChatAndAgainIntoAnotherAndTheTipSaysWhich) {
    engine::memory().workMode = 1;
    const Hwnd first = openChat("buyer1");
    clickElement("fntID2");
    tick();
    settle();
    EXPECT_EQ(tip(), "第3条已送往聊天窗口");
    run("document.getElementById('pasteTip').textContent=''; 1");
    clickElement("fntID2"); // a double click: once into this chat
    tick();
    settle();
    EXPECT_EQ(events("send"), (std::vector<std::string>{"包邮哦"}));
    EXPECT_EQ(tip(), "第3条已送往过此聊天窗口，未重复粘贴");
    EXPECT_EQ(run("document.getElementById('pasteTip').style.display"), "block");

    // Another buyer asks the same: moving to that chat pastes nothing by itself, a click does.
    const Hwnd second = client->buyerSays("buyer2", "包邮吗");
    shared::curChatHwnd = second;
    tick(900);
    settle();
    EXPECT_EQ(events("paste").size(), 1u);
    clickElement("fntID2");
    tick();
    settle();
    EXPECT_EQ(sentTexts(first), std::vector<std::string>{"包邮哦"});
    EXPECT_EQ(sentTexts(second), std::vector<std::string>{"包邮哦"});
    EXPECT_EQ(tip(), "第3条已送往聊天窗口");
}

TEST_F(PhrasePageTest, AClickDuringADeliveryIsPastedAfterIt) {
    engine::memory().workMode = 1;
    const Hwnd chat = openChat("buyer1");
    {
        auto db = db::Database::open(m_folder + "/bin/answer.dll");
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(
            db->addRow("qzn_qst", {{"keywords", db::Value("发货")}, {"Answer", db::Value("今天发")}}));
    }
    engine::showMatchTable(engine::searchForNotAuto("发货"));
    // A phrase and then a suggestion clicked, and a delivery starts before the paste timer's tick.
    for (const char* clicked : {"fntID2", "fntPCID1"}) {
        SCOPED_TRACE(clicked);
        m_desk.clearRecords();
        const std::size_t before = events("paste").size();
        clickElement(clicked);
        engine::activateWindow(chat);
        ASSERT_EQ(engine::sendReply(std::to_string(chat), "buyer1", "在的"), engine::Delivery::Sent);
        settle();
        const std::vector<std::string> pastes = events("paste");
        ASSERT_EQ(pastes.size(), before + 2);
        EXPECT_EQ(pastes[before], "在的");
        EXPECT_EQ(pastes[before + 1], clicked == std::string("fntID2") ? "包邮哦" : "今天发");
        EXPECT_EQ(m_desk.chords(), (std::vector<std::string>{"Ctrl+V", "Alt+S", "Ctrl+V", "Alt+S"}));
    }
}

TEST_F(PhrasePageTest, DeleteEditAndSaveInPlaceOncePerValue) {
    // Delete: the page asks, then the timer deletes, says so and lists every phrase again.
    form->CreateTB("售前", "");
    clickElement("1"); // the delete image of phrase 1, the second row of this table
    EXPECT_EQ(run("document.getElementById('delConfirm').style.display"), "block");
    EXPECT_EQ(run("document.getElementById('delText').textContent"), "确定删除第 2 条常用语“亲，在的”吗？");
    clickElement("delYes");
    tick();
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, "删除成功");
    EXPECT_EQ(m_desk.boxes()[0].icon(), MB_ICONHAND);
    EXPECT_EQ(m_desk.boxes()[0].title, "青禾宝智能客服人");
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{4, 3, 2}));
    EXPECT_EQ(form->phrasePanel().lastDelId(), std::optional<std::int64_t>(1));
    tick(900);
    EXPECT_EQ(m_desk.boxes().size(), 1u);

    // Edit: a double-click on a number opens the phrase manager, once per id.
    QWidget manager;
    for (const char* name : {"txtId", "txtEdit", "TxtEditkey"})
        (new QLineEdit(&manager))->setObjectName(name);
    int opened = 0;
    form->setPhraseManagerForm([&]() -> QWidget* {
        ++opened;
        return &manager;
    });
    const std::string numberOf4 =
        "(function(){var f=document.getElementById('imgEditID4').nextElementSibling;"
        "f.dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));return 1;})()";
    run(numberOf4);
    tick();
    run(numberOf4);
    tick(900);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(manager.findChild<QLineEdit*>("txtId")->text().toStdString(), "4");
    EXPECT_EQ(manager.findChild<QLineEdit*>("txtEdit")->text().toStdString(), "退货请联系客服");
    EXPECT_EQ(manager.findChild<QLineEdit*>("TxtEditkey")->text().toStdString(), "售后");
    EXPECT_TRUE(manager.isVisible());

    // Save in place: a new text is stored, an empty one refused; the same phrase again is ignored.
    m_desk.messageBoxes().clear();
    clickElement("imgEditID2");
    run("document.getElementById('txtID2').value='包邮哦，全国包邮'; 1");
    run("document.querySelector('#fntEditShow2 input[value=\"保存\"]').click(); 1");
    tick();
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, "修改成功");
    EXPECT_EQ(m_desk.boxes()[0].icon(), MB_ICONINFORMATION);
    EXPECT_EQ(engine::readRecordField("qzn_always", "ASW", 2), "包邮哦，全国包邮");
    EXPECT_NE(tableHtml().find("包邮哦，全国包邮"), std::string::npos);

    clickElement("imgEditID4");
    run("document.getElementById('txtID4').value=''; 1");
    run("document.querySelector('#fntEditShow4 input[value=\"保存\"]').click(); 1");
    tick();
    ASSERT_EQ(m_desk.boxes().size(), 2u);
    EXPECT_EQ(m_desk.boxes()[1].text, "常用语不能为空\r\n\r\n请切换到其他常用语");
    EXPECT_EQ(m_desk.boxes()[1].icon(), MB_ICONHAND);
    run("document.getElementById('txtID4').value='新的'; 1");
    run("document.querySelector('#fntEditShow4 input[value=\"保存\"]').click(); 1");
    tick(900);
    EXPECT_EQ(m_desk.boxes().size(), 2u) << "the same phrase again waits for another phrase's editor";
    EXPECT_EQ(engine::readRecordField("qzn_always", "ASW", 4), "退货请联系客服");
}

TEST_F(PhrasePageTest, TheDeleteQuestionNamesTheRowsNumberAndTheBeginningOfThePhraseAsText) {
    {
        auto db = db::Database::open(m_folder + "/bin/answer.dll");
        ASSERT_TRUE(db.ok());
        for (const char* asw :
             {"他说\"好\"，\n她说'行'<b>加粗</b>，再见再见", "一二三四五六七八九十一二三四五😀后面"})
            ASSERT_TRUE(db->addRow("qzn_always", {{"ASW", db::Value(asw)}, {"aType", db::Value("其他")}}));
    }
    ASSERT_TRUE(form->phrasePanel().CreateTB("", ""));
    ASSERT_EQ(shownIds(), (std::vector<std::int64_t>{6, 5, 4, 3, 2, 1}));
    const struct {
        const char* id;
        const char* question;
    } cases[] = {
        {"1", "确定删除第 6 条常用语“亲，在的”吗？"},
        // Cut after 16 characters, quotes and markup shown as written, the line break as a blank.
        {"5", "确定删除第 2 条常用语“他说\"好\"， 她说'行'<b>加…”吗？"},
        // A character outside the basic plane counts as one and is never split.
        {"6", "确定删除第 1 条常用语“一二三四五六七八九十一二三四五😀…”吗？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        clickElement(c.id);
        EXPECT_EQ(run("document.getElementById('delText').textContent"), c.question);
        EXPECT_EQ(run("document.getElementById('delText').children.length"), "0");
        clickElement("delNo");
    }
    EXPECT_EQ(run("document.title"), "常用语");
    tick(900);
    EXPECT_TRUE(m_desk.boxes().empty());
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{6, 5, 4, 3, 2, 1}));
}

TEST_F(PhrasePageTest, TheInPlaceEditorIsOpaqueWhileTheListFadesBehindIt) {
    // What shows of an element: its opacity and that of every element around it.
    const auto shownOpacity = [&](const std::string& id) {
        return run("(function(){var o=1;for(var e=document.getElementById(" + html::WebPage::jsString(id) +
                   ");e;e=e.parentElement)o*=Number(getComputedStyle(e).opacity);return String(o);})()");
    };
    clickElement("imgEditID2");
    ASSERT_EQ(run("document.getElementById('fntEditShow2').style.display"), "");
    EXPECT_EQ(shownOpacity("txtID2"), "1");
    EXPECT_EQ(shownOpacity("fntEditShow2"), "1");
    EXPECT_EQ(shownOpacity("fntID4"), "0.8");
    run("document.querySelector('#fntEditShow2 input[value=\"放弃\"]').click(); 1");
    EXPECT_EQ(shownOpacity("fntID4"), "1");
}

TEST_F(PhrasePageTest, PhrasesWithWideIdsAreDeletedOpenedAndSavedExactly) {
    {
        // 4464 is what 70000 becomes when cut to 16 bits.
        auto db = db::Database::open(m_folder + "/bin/answer.dll");
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->executeScript(
            "insert into qzn_always(id, ASW, aType) values "
            "(4464, '小号', '售后'), (40000, '四万号', '售后'), (70000, '七万号', '售后');"));
    }
    ASSERT_TRUE(form->phrasePanel().CreateTB("", ""));
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{70000, 40000, 4464, 4, 3, 2, 1}));

    // The cross of 70000 asks for the first row and deletes that phrase alone.
    clickElement("70000");
    EXPECT_EQ(run("document.getElementById('delText').textContent"), "确定删除第 1 条常用语“七万号”吗？");
    clickElement("delYes");
    tick();
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, "删除成功");
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{40000, 4464, 4, 3, 2, 1}));
    EXPECT_EQ(engine::readRecordField("qzn_always", "ASW", 4464), "小号");

    // A double-click on the number of 40000 opens it in the phrase manager.
    QWidget manager;
    for (const char* name : {"txtId", "txtEdit", "TxtEditkey"})
        (new QLineEdit(&manager))->setObjectName(name);
    form->setPhraseManagerForm([&]() -> QWidget* { return &manager; });
    run("(function(){var f=document.getElementById('imgEditID40000').nextElementSibling;"
        "f.dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));return 1;})()");
    tick();
    EXPECT_EQ(manager.findChild<QLineEdit*>("txtId")->text().toStdString(), "40000");
    EXPECT_EQ(manager.findChild<QLineEdit*>("txtEdit")->text().toStdString(), "四万号");

    // Saved in place, the new text goes to 40000 alone.
    m_desk.messageBoxes().clear();
    clickElement("imgEditID40000");
    run("document.getElementById('txtID40000').value='四万号，改过'; 1");
    run("document.querySelector('#fntEditShow40000 input[value=\"保存\"]').click(); 1");
    tick();
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, "修改成功");
    EXPECT_EQ(engine::readRecordField("qzn_always", "ASW", 40000), "四万号，改过");
    EXPECT_EQ(engine::readRecordField("qzn_always", "ASW", 4464), "小号");
}

TEST_F(PhrasePageTest, LongTableGrowsAsTheSellerScrollsAndKeepsItsPlace) {
    {
        auto db = db::Database::open(m_folder + "/bin/answer.dll");
        ASSERT_TRUE(db.ok());
        db::Transaction tx(*db);
        for (int i = 0; i < 126; ++i)
            ASSERT_TRUE(db->addRow("qzn_always", {{"ASW", db::Value("常用语" + std::to_string(i) + "<b>")},
                                                  {"aType", db::Value("售后")}}));
        ASSERT_TRUE(tx.commit().ok());
    }
    ASSERT_TRUE(form->phrasePanel().CreateTB("", ""));
    const int first = mainwindow::PhraseTableFeed::kFirstRows;
    ASSERT_EQ(shownIds().size(), static_cast<std::size_t>(first)) << "a build writes the first rows only";
    EXPECT_NE(tableHtml().find("共<font color=\"red\">130</font>条常用语"), std::string::npos);

    // Scrolling to the end again and again brings every row, in the build's order.
    const auto bottom = [&] {
        run("window.scrollTo(0, document.documentElement.scrollHeight); 1");
        return shownIds().size() == 130u;
    };
    ASSERT_TRUE(qzn::testing::waitUntil(bottom, 60000)) << shownIds().size() << " rows shown";
    std::vector<std::int64_t> all;
    for (std::int64_t id = 130; id >= 1; --id)
        all.push_back(id);
    EXPECT_EQ(shownIds(), all);
    // The grown table is the table written whole, row for row.
    const std::string whole = mainwindow::phraseTableHtml(*mainwindow::queryPhrases("", ""));
    EXPECT_EQ(
        run("(function(){var t=document.createElement('div');t.innerHTML=" + html::WebPage::jsString(whole) +
            ";return t.innerHTML===document.getElementById('showAlways').innerHTML?'same':'differs';})()"),
        "same");

    // Rows asked for an older build are not given, so they never join a newer table.
    const int generation = form->phrasePanel().feed().generation();
    EXPECT_FALSE(form->phrasePanel().feed().rows(generation, first, 5).isEmpty());
    EXPECT_TRUE(form->phrasePanel().feed().rows(generation - 1, first, 5).isEmpty());

    // A new build while the view is far down shows the same place again.
    const std::string place = run("String(Math.round(window.scrollY))");
    ASSERT_GT(std::stoi(place), 1000);
    ASSERT_TRUE(form->phrasePanel().CreateTB("", ""));
    EXPECT_TRUE(
        qzn::testing::waitUntil([&] { return run("String(Math.round(window.scrollY))") == place; }, 60000))
        << run("String(window.scrollY)") << " instead of " << place;
}

} // namespace
