// qzn-demo playing the seller in the semi-automatic and manual modes on the sample script, on the
// virtual clock (--fast): each answered message shows its suggestion table as a "suggest" event
// and is answered with the first suggestion; the question the knowledge base does not know is
// left unanswered.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kBin = QZN_PROGRAM_FOLDER;
const std::string kShipping = "亲，下午四点前付款当天发货，之后的订单第二天上午发出哦。";
const std::string kReturns = "亲，支持七天无理由退换货，商品不影响二次销售即可，请在订单里申请哦。";
const std::string kGoodbye = "亲，感谢光临青禾宝小店，欢迎下次再来，拜拜~";

std::vector<std::string> runDemo(const std::string& mode, const std::string& dir) {
    const std::string transcript = dir + "/" + mode + ".jsonl";
    const std::string command = "'" + kBin + "/qzn-demo' --fast --mode " + mode + " --transcript '" +
                                transcript + "' > '" + dir + "/" + mode + ".out' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "see " << dir << "/" << mode << ".out";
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

class DemoModes : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qzn-demo-modes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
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
            // The same answer again: the page's paste input already holds it, so a click on it
            // is no new value and the seller leaves these two unanswered.
            "buyer|小红爱购物|拜拜",
            "suggest|小红爱购物|1|" + kGoodbye,
            "buyer|tb_lanlan|88",
            "suggest|tb_lanlan|1|" + kGoodbye,
        };
        EXPECT_EQ(events, expected);
    }
}

} // namespace
