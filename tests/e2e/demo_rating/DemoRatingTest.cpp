// qzn-demo with the rating checker, the demo playing the seller in manual mode, on a marketplace
// whose tabs are pages of their own (a lookup takes several page loads) and with a rating page
// that hangs in the middle: as separate programs and on the virtual clock, each buyer gets one
// "rating" event with its own lines and warning, every buyer after the hung page too, and the
// seller closes each chat only after its buyer's rating, or after 30 seconds, and says which.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kBin = QZN_PROGRAM_FOLDER;

struct Rating {
    std::string buyer;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> lines;
    bool warning = false;
    bool operator==(const Rating&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rating& r) {
    os << r.buyer << (r.warning ? " (warning)" : "");
    for (std::size_t g = 0; g < r.headers.size(); ++g) {
        os << " | " << r.headers[g] << ":";
        for (const auto& line : r.lines.at(g))
            os << " " << line;
    }
    return os;
}

std::vector<std::string> strings(const QJsonArray& a) {
    std::vector<std::string> out;
    for (const auto& v : a)
        out.push_back(v.toString().toStdString());
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> counts(const std::string& who, int bad, int neutral, int good, int total) {
    const std::string all = who == "近期给过他人(" ? "给过他人所有评价(" : "卖家给过他所有评价(";
    return {who + std::to_string(bad) + ")个差评", who + std::to_string(neutral) + ")个中评",
            who + std::to_string(good) + ")个好评", all + std::to_string(total) + ")条"};
}

const std::string kGiven = "近期给过他人(";
const std::string kReceived = "近期卖家给过他(";

// What the checker's panel shows for each buyer of the folder; buyer_hung has none.
const std::vector<Rating> kExpected = {
    {"buyer_mix",
     {"{3},[buyer_mix]给他人", "{0},卖家给[buyer_mix]"},
     {counts(kGiven, 3, 1, 2, 6), counts(kReceived, 0, 0, 2, 2)},
     true},
    {"buyer_sellerbad",
     {"{0},[buyer_sellerbad]给他人", "{2},卖家给[buyer_sellerbad]"},
     {counts(kGiven, 0, 0, 2, 2), counts(kReceived, 2, 0, 1, 3)},
     true},
    {"buyer_good",
     {"{0},[buyer_good]给他人", "{0},卖家给[buyer_good]"},
     {counts(kGiven, 0, 0, 3, 3), counts(kReceived, 0, 0, 1, 1)},
     false},
    {"buyer_banned",
     {"{num},[buyer_banned]给他人", "{num},卖家给[buyer_banned]"},
     {{"该用户已被查封!"}, {}},
     false},
    {"buyer_notab",
     {"{0},[buyer_notab]给他人", "{num},卖家给[buyer_notab]"},
     {counts(kGiven, 0, 1, 1, 2), {"没找到卖家给他的评价"}},
     true},
};

class DemoRating : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_folder.path.empty()); }

    // The rating events of a run, in order; the number of answers sent comes back too.
    std::vector<Rating> run(bool fast, int& sends) {
        const std::string name = fast ? "fast" : "separate";
        const std::string transcript = m_folder.path + "/" + name + ".jsonl";
        std::vector<std::string> args = {"--rating",      "--mode",        "manual",
                                         "--market",      QZN_TABS_MARKET, "--script",
                                         QZN_TABS_SCRIPT, "--transcript",  transcript};
        if (fast)
            args.push_back("--fast");
        m_out = m_folder.path + "/" + name + ".out";
        const pid_t demo = qzn::e2e::spawn(kBin + "/qzn-demo", args, m_out);
        EXPECT_EQ(qzn::e2e::finish(demo, std::chrono::seconds(fast ? 180 : 300)), 0) << "see " << m_out;
        std::vector<Rating> out;
        sends = 0;
        std::ifstream in(transcript);
        for (std::string line; std::getline(in, line);) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (o.value("event").toString() == QLatin1String("send"))
                ++sends;
            if (o.value("event").toString() != QLatin1String("rating"))
                continue;
            Rating r;
            r.buyer = o.value("buyer").toString().toStdString();
            r.headers = strings(o.value("headers").toArray());
            for (const auto& group : o.value("lines").toArray())
                r.lines.push_back(strings(group.toArray()));
            r.warning = o.value("warning").toBool();
            out.push_back(r);
        }
        return out;
    }

    TempFolder m_folder{TempFolder::Use::Plain, "qzn-demo-rating"};
    std::string m_out;
};

TEST_F(DemoRating, EveryBuyerGetsItsOwnRatingAlsoAfterAHungPageOnBothClocks) {
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "--fast" : "separate programs");
        int sends = 0;
        EXPECT_EQ(run(fast, sends), kExpected);
        EXPECT_EQ(sends, 6) << "every message answered";
        const std::string out = readFile(m_out);
        EXPECT_NE(out.find("the rating checker has shown buyer_mix's ratings: the seller closes the chat"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("no rating of buyer_hung came within 30 seconds: the seller closes the chat"),
                  std::string::npos)
            << out;
    }
}

} // namespace
