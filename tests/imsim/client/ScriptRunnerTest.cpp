#include "ImSimFixture.h"

#include "imsim/ScriptRunner.h"
#include "platform/loop/VirtualLoop.h"

namespace qzn::imsim {
namespace {

// A robot on the same desktop: for each new chat window it reads the buyer's newest message
// and answers as the assistant does (paste, Alt+S 500 ms later, WM_CLOSE 1500 ms after that).
class ScriptTest : public ImSimFixture {
protected:
    void onNotice(dt::WParam code, dt::Hwnd hwnd) override {
        ImSimFixture::onNotice(code, hwnd);
        if (code == dt::HSHELL_WINDOWCREATED && m_answer)
            loop::post([this, hwnd] { answer(hwnd); });
        if (code == dt::HSHELL_WINDOWCREATED && m_closeAfterMs >= 0)
            loop::current().startTimer(
                m_closeAfterMs, [hwnd] { dt::postMessage(hwnd, dt::WM_CLOSE, 0, 0); }, true);
    }

    void answer(dt::Hwnd frame) {
        auto parts = m_client.partsOf(frame);
        ASSERT_TRUE(parts);
        std::string title = dt::getWindowText(frame);
        std::string buyer = title.substr(0, title.size() - (" - " + m_client.options().seller).size());
        std::string message = lastMessageOf(parts->messagePane, buyer).value_or("");
        m_read.push_back(message);
        putOnClipboard("答:" + message);
        dt::setForegroundWindow(frame);
        press(dt::VK_CONTROL, 'V');
        loop::waitPumping(500);
        press(dt::VK_MENU, 'S');
        loop::waitPumping(1500);
        dt::sendMessage(frame, dt::WM_CLOSE, 0, 0);
    }

    void run(const std::string& script, int patienceMs = kDefaultPatienceMs) {
        ParsedScript parsed = parseScript(script);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        m_runner = std::make_unique<ScriptRunner>(m_client, parsed.steps, patienceMs);
        m_runner->start();
        ASSERT_TRUE(m_td.loop().runUntil([this] { return m_runner->finished(); }, 600000));
        m_td.loop().runFor(5000); // whatever the last window still does
    }

    std::vector<std::tuple<std::int64_t, std::string, std::string>> timeline() const {
        std::vector<std::tuple<std::int64_t, std::string, std::string>> out;
        for (const auto& e : m_client.transcript().events())
            out.emplace_back(e.t, e.event, e.buyer);
        return out;
    }

    bool m_answer = false;
    int m_closeAfterMs = -1;
    std::vector<std::string> m_read;
    std::unique_ptr<ScriptRunner> m_runner;
};

TEST_F(ScriptTest, ThreeBuyersAreAnsweredOneWindowAfterTheOther) {
    m_answer = true;
    run("tb_a\t什么时候发货？\ntb_b\t可以退货吗？\n小红\t再见\n");

    EXPECT_EQ(m_read, (std::vector<std::string>{"什么时候发货？", "可以退货吗？", "再见"}));
    const std::vector<std::tuple<std::int64_t, std::string, std::string>> expected = {
        {0, "open", "tb_a"},     {0, "buyer", "tb_a"},    {0, "paste", "tb_a"},    {500, "send", "tb_a"},
        {2000, "close", "tb_a"}, {2000, "open", "tb_b"},  {2000, "buyer", "tb_b"}, {2000, "paste", "tb_b"},
        {2500, "send", "tb_b"},  {4000, "close", "tb_b"}, {4000, "open", "小红"},  {4000, "buyer", "小红"},
        {4000, "paste", "小红"}, {4500, "send", "小红"},  {6000, "close", "小红"},
    };
    EXPECT_EQ(timeline(), expected);
    for (const auto& e : m_client.transcript().events()) {
        if (e.event == "send") {
            EXPECT_EQ(e.text, "答:" + m_client.conversation(e.buyer).front().text);
        }
    }

    // Three windows, each announced and then gone.
    ASSERT_EQ(m_notices.size(), 6u);
    for (std::size_t i = 0; i < 6; i += 2) {
        EXPECT_EQ(m_notices[i].first, dt::HSHELL_WINDOWCREATED);
        EXPECT_EQ(m_notices[i + 1], std::make_pair(dt::HSHELL_WINDOWDESTROYED, m_notices[i].second));
    }
    EXPECT_EQ(m_client.conversation("tb_b").back().sender, m_client.options().seller);
}

TEST_F(ScriptTest, TheNextMessageWaitsForTheCloseOrThePatience) {
    const struct {
        const char* name;
        const char* script;
        int patienceMs;
        int closeAfterMs; // -1: the window is left open
        std::int64_t secondAt;
        int windowsOpened;
    } cases[] = {
        {"default patience", "tb_a\tone\ntb_b\ttwo\n", kDefaultPatienceMs, -1, 10000, 2},
        {"short patience", "tb_a\tone\ntb_b\ttwo\n", 3000, -1, 3000, 2},
        {"closed early", "tb_a\tone\ntb_b\ttwo\n", kDefaultPatienceMs, 2500, 2500, 2},
        {"sleep after close", "tb_a\tone\nsleep 1.5\ntb_b\ttwo\n", kDefaultPatienceMs, 1000, 2500, 2},
        {"same buyer, still open", "tb_a\tone\ntb_a\ttwo\n", 4000, -1, 4000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImClient client;
        m_closeAfterMs = c.closeAfterMs;
        ParsedScript parsed = parseScript(c.script);
        ScriptRunner runner(client, parsed.steps, c.patienceMs);
        const std::int64_t start = m_td.loop().nowMs();
        runner.start();
        ASSERT_TRUE(m_td.loop().runUntil([&] { return runner.finished(); }, 600000));
        const auto& events = client.transcript().events();
        auto second = std::find_if(events.begin(), events.end(), [](const TranscriptEvent& e) {
            return e.event == "buyer" && e.text == "two";
        });
        ASSERT_NE(second, events.end());
        EXPECT_EQ(second->t, c.secondAt);
        EXPECT_EQ(
            std::count_if(events.begin(), events.end(), [](const auto& e) { return e.event == "open"; }),
            c.windowsOpened);
        EXPECT_EQ(client.elapsedMs(), m_td.loop().nowMs() - start);
        m_td.loop().runFor(c.patienceMs + 1000);
    }
}

} // namespace
} // namespace qzn::imsim
