// qzn-demo playing the seller in the semi-automatic and manual modes on the sample script, on the
// virtual clock (--fast) and as separate programs: each answered message shows its suggestion
// table as a "suggest" event and is answered with a click on the first suggestion, also when it
// is the answer the page pasted last, for another buyer; the question the knowledge base does not
// know is left unanswered.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kBin = QZN_PROGRAM_FOLDER;
const std::string kShipping = "亲，下午四点前付款当天发货，之后的订单第二天上午发出哦。";
const std::string kReturns = "亲，支持七天无理由退换货，商品不影响二次销售即可，请在订单里申请哦。";
const std::string kGoodbye = "亲，感谢光临青禾宝小店，欢迎下次再来，拜拜~";

// Runs the demo in the mode (on the virtual clock with --fast, else as separate programs).
std::vector<std::string> runDemo(const std::string& mode, const std::string& dir, bool fast = true) {
    const std::string name = mode + (fast ? "-fast" : "-separate");
    const std::string transcript = dir + "/" + name + ".jsonl";
    std::vector<std::string> args = {"--mode", mode, "--transcript", transcript};
    if (fast)
        args.push_back("--fast");
    const pid_t demo = qzn::e2e::spawn(kBin + "/qzn-demo", args, dir + "/" + name + ".out");
    EXPECT_EQ(qzn::e2e::finish(demo, std::chrono::seconds(fast ? 120 : 240)), 0)
        << "see " << dir << "/" << name << ".out";
    // Each event as "event|buyer|text" or, for the table, "suggest|buyer|count|answers...".
    std::vector<std::string> out;
    std::ifstream in(transcript);
    for (std::string line; std::getline(in, line);) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        std::string e =
            o.value("event").toString().toStdString() + "|" + o.value("buyer").toString().toStdString();
        if (o.contains("count")) {
            e += "|" + std::to_string(o.value("count").toInt());
            for (const auto& a : o.value("answers").toArray())
                e += "|" + a.toString().toStdString();
        } else if (o.contains("text")) {
            e += "|" + o.value("text").toString().toStdString();
        }
        if (!e.starts_with("open") && !e.starts_with("close"))
            out.push_back(e);
    }
    return out;
}

// Every buyer message whose table offered a suggestion got exactly one reply, with the first
// suggestion, before the buyer's next message.
void expectOneReplyPerSuggestion(const std::vector<std::string>& events) {
    auto field = [](const std::string& e, int n) {
        std::size_t at = 0;
        for (int i = 0; i < n; ++i)
            at = e.find('|', at) + 1;
        return e.substr(at, e.find('|', at) - at);
    };
    int offered = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!events[i].starts_with("suggest|") || field(events[i], 2) == "0")
            continue;
        ++offered;
        const std::string buyer = field(events[i], 1);
        int replies = 0;
        for (std::size_t j = i + 1; j < events.size(); ++j) {
            if (events[j].starts_with("buyer|" + buyer + "|"))
                break;
            if (events[j].starts_with("send|" + buyer + "|")) {
                ++replies;
                EXPECT_EQ(field(events[j], 2), field(events[i], 3)) << events[j];
            }
        }
        EXPECT_EQ(replies, 1) << events[i];
    }
    EXPECT_GT(offered, 0);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DemoModes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path.empty());
        m_dir = m_folder.path;
    }
    TempFolder m_folder{TempFolder::Use::Plain, "qzn-demo-modes"};
    std::string m_dir;
};

TEST_F(DemoModes, SemiAndManualAnswerWithTheFirstSuggestion) {
    for (const std::string mode : {"semi", "manual"}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> events = runDemo(mode, m_dir);
        const std::vector<std::string> expected = {
            "buyer|tb_xiaoming|什么时候发货？",
            "suggest|tb_xiaoming|1|" + kShipping,
            "paste|tb_xiaoming|" + kShipping,
            "send|tb_xiaoming|" + kShipping,
            "buyer|tb_lanlan|可以退货吗？",
            "suggest|tb_lanlan|1|" + kReturns,
            "paste|tb_lanlan|" + kReturns,
            "send|tb_lanlan|" + kReturns,
            "buyer|小红爱购物|老板贵姓",
            "suggest|小红爱购物|0", // the table is emptied; the message stays unanswered
            "buyer|tb_xiaoming|再见",
            "suggest|tb_xiaoming|1|" + kGoodbye,
            "paste|tb_xiaoming|" + kGoodbye,
            "send|tb_xiaoming|" + kGoodbye,
            // The same answer again, into another buyer's chat: a click pastes it.
            "buyer|小红爱购物|拜拜",
            "suggest|小红爱购物|1|" + kGoodbye,
            "paste|小红爱购物|" + kGoodbye,
            "send|小红爱购物|" + kGoodbye,
            "buyer|tb_lanlan|88",
            "suggest|tb_lanlan|1|" + kGoodbye,
            "paste|tb_lanlan|" + kGoodbye,
            "send|tb_lanlan|" + kGoodbye,
        };
        EXPECT_EQ(events, expected);
        expectOneReplyPerSuggestion(events);
        // Every answer came from a click on the page.
        const std::string out = readFile(m_dir + "/" + mode + "-fast.out");
        std::size_t clicks = 0;
        for (std::size_t at = 0; (at = out.find("(the seller clicks suggestion 1)", at)) != std::string::npos;
             ++at)
            ++clicks;
        EXPECT_EQ(clicks, 5u) << out;
    }
}

TEST_F(DemoModes, SeparateProgramsInManualModeAnswerEveryMessageThatHasASuggestion) {
    // The keys and clicks cross from the demo to the assistant and the simulator through the
    // desktop service here.
    const std::vector<std::string> events = runDemo("manual", m_dir, false);
    expectOneReplyPerSuggestion(events);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.starts_with("send|"); }),
              5);
}

} // namespace
