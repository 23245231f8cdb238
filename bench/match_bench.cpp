// Knowledge matching on generated knowledge bases of 1,000, 10,000 and 100,000 entries:
// messages that hit at the first question, hit late (the last tail, or the first character in
// the second pass), and miss. The loop's pauses cost nothing here, so the time is the compute
// time per message. The last kind is a message whose every neighbouring pair of characters is
// common in the knowledge base. Each case runs with the kept index (findAnswer) and with one database query
// per question (findAnswerByQueries). BM_NextSearchAfterChange times the first search after another
// program changed one row, against loading the whole index anew; BM_FirstQuestionAfterStart the
// first question after the robot started, with the index loaded at the start or by the question.

#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/ModSearchForNotAuto.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/loop/Loop.h"
#include "tests/support/CountingLoop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

namespace fs = std::filesystem;
using namespace qzn::engine;

namespace {

const std::vector<std::string> kGoods = {"连衣裙", "T恤",    "牛仔裤", "运动鞋", "帆布包", "保温杯",
                                         "手机壳", "充电宝", "耳机",   "台灯",   "毛巾",   "枕头",
                                         "雨伞",   "围巾",   "帽子",   "袜子",   "外套",   "衬衫",
                                         "短裤",   "凉鞋",   "背包",   "水杯",   "键盘",   "鼠标"};
const std::vector<std::string> kTopics = {"发货", "快递", "包邮", "退货", "换货", "退款", "尺码", "颜色",
                                          "材质", "优惠", "发票", "库存", "物流", "赠品", "质量", "售后",
                                          "价格", "安装", "保修", "色差", "清洗", "预售", "地址", "积分"};
const std::vector<std::string> kAsks = {"什么时候", "多久",   "怎么", "可以",
                                        "能不能",   "有没有", "请问", "是否"};
const std::vector<std::string> kEnds = {"吗？", "呢？", "啊", "吧", "？", "呀"};
// Characters the generator never uses: the messages that miss are made of them.
const std::string kAbsent = "甲乙丙丁戊己庚辛壬癸丑寅卯辰巳午未申酉戌亥虎兔龙蛇猴鸡狗猪";

std::string pickFrom(std::mt19937& g, const std::vector<std::string>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(g)];
}

// The database file of a generated knowledge base, built once per size.
std::string knowledgeBase(int entries) {
    static std::map<int, std::string> built;
    if (auto it = built.find(entries); it != built.end())
        return it->second;
    // The folder goes with the program: its owner outlives every use and removes it last.
    struct Folder {
        std::string path;
        Folder() {
            std::string tmpl = (fs::temp_directory_path() / "qzn-match-bench-XXXXXX").string();
            path = ::mkdtemp(tmpl.data());
        }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static Folder dir;
    std::string path = dir.path + "/answer-" + std::to_string(entries) + ".dll";
    auto db = qzn::db::Database::create(path);
    if (!db) {
        std::fprintf(stderr, "cannot build %s: %s\n", path.c_str(), db.error().c_str());
        std::exit(1);
    }
    std::mt19937 g(static_cast<unsigned>(entries));
    qzn::db::Transaction tx(*db);
    for (int i = 0; i < entries; ++i) {
        std::string good = pickFrom(g, kGoods), topic = pickFrom(g, kTopics);
        std::string keywords = good + " " + topic + " " + pickFrom(g, kTopics) + std::to_string(i % 997);
        std::string question = good + pickFrom(g, kAsks) + topic + pickFrom(g, kEnds);
        std::string answer =
            "亲，关于" + good + "的" + topic + "问题，小二已经为您记录，编号" + std::to_string(i);
        db->addRow("qzn_qst",
                   {{"keywords", keywords}, {"Question", question}, {"Answer", answer}, {"passed", 1}});
    }
    if (!tx.commit()) {
        std::fprintf(stderr, "cannot fill %s\n", path.c_str());
        std::exit(1);
    }
    built[entries] = path;
    return path;
}

enum Kind { kEarly, kLateTail, kLateFirstChar, kMiss, kCommonPairs };

std::string absentChars(int n) {
    std::string out;
    // Each absent character is three bytes in UTF-8.
    for (int i = 0; i < n; ++i)
        out += kAbsent.substr(static_cast<std::size_t>(i % (kAbsent.size() / 3)) * 3, 3);
    return out;
}

std::string message(Kind kind) {
    switch (kind) {
    case kEarly:
        return "连衣裙什么时候发货吗？"; // a whole question of the generator
    case kLateTail:
        return absentChars(24) + "货"; // only the last character is known
    case kLateFirstChar:
        return "货" + absentChars(24); // only the first character is known: the second pass
    case kCommonPairs: {
        // Every neighbouring pair is common in the knowledge base; the message is not.
        std::string m;
        for (int i = 0; i < 13; ++i)
            m += "有没";
        return m;
    }
    case kMiss:
    default:
        return absentChars(30); // shortened to 25 characters: 50 questions
    }
}

void bench(benchmark::State& state, bool byQueries) {
    CountingLoop loop;
    qzn::loop::ScopedLoop scope(loop);
    resetMemory();
    buildConnString(knowledgeBase(static_cast<int>(state.range(0))));
    const std::string msg = message(static_cast<Kind>(state.range(1)));
    std::int16_t found = 0;
    auto find = byQueries ? &findAnswerByQueries : &findAnswer;
    find(msg, found); // the index is built before timing starts
    for (auto _ : state) {
        found = 0;
        benchmark::DoNotOptimize(find(msg, found));
    }
    state.counters["found"] = found;
    state.SetLabel(byQueries ? "one query per question" : "index");
}

void BM_FindAnswer(benchmark::State& state) {
    bench(state, false);
}
void BM_FindAnswerByQueries(benchmark::State& state) {
    bench(state, true);
}

void sizesAndKinds(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 100000})
        for (int k : {kEarly, kLateTail, kLateFirstChar, kMiss, kCommonPairs})
            b->Args({n, k});
    b->ArgNames({"entries", "kind"});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_FindAnswer)->Apply(sizesAndKinds);
BENCHMARK(BM_FindAnswerByQueries)->Apply(sizesAndKinds)->Iterations(3);

namespace {

// One suggestion search (the rows of up to ten answers) on the same knowledge bases.
void BM_SearchKnowledgeHtml(benchmark::State& state) {
    CountingLoop loop;
    qzn::loop::ScopedLoop scope(loop);
    resetMemory();
    buildConnString(knowledgeBase(static_cast<int>(state.range(0))));
    const std::string msg = message(static_cast<Kind>(state.range(1)));
    std::string rows = searchKnowledgeHtml(msg); // the index is built before timing starts
    for (auto _ : state) {
        rows = searchKnowledgeHtml(msg);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["bytes"] = static_cast<double>(rows.size());
}

void suggestionSizes(benchmark::internal::Benchmark* b) {
    for (int n : {10000, 100000})
        for (int k : {kEarly, kLateTail, kLateFirstChar, kMiss})
            b->Args({n, k});
    b->ArgNames({"entries", "kind"});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_SearchKnowledgeHtml)->Apply(suggestionSizes);

namespace {

enum Change { kInsert, kUpdateKeywords, kUpdateQuestion, kUpdateAnswer, kUpdatePassed, kDelete, kLoadAnew };

// The search after one row changed: the index catches up with the change (an early hit, so the
// search itself costs microseconds). kLoadAnew forgets the index instead: a whole load.
void BM_NextSearchAfterChange(benchmark::State& state) {
    CountingLoop loop;
    qzn::loop::ScopedLoop scope(loop);
    resetMemory();
    const int entries = static_cast<int>(state.range(0));
    const auto change = static_cast<Change>(state.range(1));
    // A copy of its own: the changes stay out of the other cases' knowledge bases.
    const std::string base = knowledgeBase(entries);
    const std::string path = base.substr(0, base.rfind('/')) + "/changed-" + std::to_string(entries) + ".dll";
    fs::copy_file(base, path, fs::copy_options::overwrite_existing);
    buildConnString(path);
    auto other = qzn::db::Database::open(path);
    if (!other) {
        state.SkipWithError(other.error().c_str());
        return;
    }
    const std::string msg = message(kEarly);
    std::int16_t found = 0;
    dropKnowledgeIndex();
    findAnswer(msg, found);
    std::int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++i;
        // Distinct rows spread over the table (7919 is prime to both sizes).
        const std::int64_t id = 1 + (i * 7919) % entries;
        const std::string n = std::to_string(i);
        bool ok = true;
        switch (change) {
        case kInsert:
            ok = other
                     ->addRow("qzn_qst", {{"keywords", "连衣裙 新品" + n},
                                          {"Question", "新品" + n + "什么时候到？"},
                                          {"Answer", "答" + n},
                                          {"passed", 1}})
                     .ok();
            break;
        case kUpdateKeywords:
            ok = other->updateRow("qzn_qst", id, {{"keywords", "帆布包 改过" + n}}).ok();
            break;
        case kUpdateQuestion:
            ok = other->updateRow("qzn_qst", id, {{"Question", "帆布包改过" + n + "吗？"}}).ok();
            break;
        case kUpdateAnswer:
            ok = other->updateRow("qzn_qst", id, {{"Answer", "新答" + n}}).ok();
            break;
        case kUpdatePassed:
            ok = other->updateRow("qzn_qst", id, {{"passed", static_cast<int>(i % 2)}}).ok();
            break;
        case kDelete:
            ok = other->deleteRow("qzn_qst", id).ok();
            break;
        case kLoadAnew:
            dropKnowledgeIndex();
            break;
        }
        if (!ok) {
            state.SkipWithError("the change failed");
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(findAnswer(msg, found));
    }
    state.counters["found"] = found;
    static const char* const names[] = {"insert", "keywords", "question",  "answer",
                                        "passed", "delete",   "whole load"};
    state.SetLabel(names[change]);
}

void changeSizes(benchmark::internal::Benchmark* b) {
    for (int n : {10000, 100000})
        for (int c = kInsert; c < kLoadAnew; ++c)
            b->Args({n, c});
    b->ArgNames({"entries", "change"});
    b->Unit(benchmark::kMillisecond);
    b->Iterations(100);
}

void loadSizes(benchmark::internal::Benchmark* b) {
    for (int n : {10000, 100000})
        b->Args({n, kLoadAnew});
    b->ArgNames({"entries", "change"});
    b->Unit(benchmark::kMillisecond);
    b->Iterations(5);
}

} // namespace

BENCHMARK(BM_NextSearchAfterChange)->Apply(changeSizes);
BENCHMARK(BM_NextSearchAfterChange)->Apply(loadSizes);

namespace {

// The first buyer's question after the robot was started: with the index loaded at the start
// (prepareKnowledgeIndex, as the start button and the mode choice do) it costs what a later
// question does; otherwise the question loads the whole index while the buyer waits.
void BM_FirstQuestionAfterStart(benchmark::State& state) {
    CountingLoop loop;
    qzn::loop::ScopedLoop scope(loop);
    resetMemory();
    buildConnString(knowledgeBase(static_cast<int>(state.range(0))));
    const bool preparedAtStart = state.range(1) != 0;
    const std::string msg = message(kEarly);
    std::int16_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dropKnowledgeIndex();
        if (preparedAtStart && !prepareKnowledgeIndex()) {
            state.SkipWithError("the index could not be loaded");
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(findAnswer(msg, found));
    }
    state.counters["found"] = found;
    state.SetLabel(preparedAtStart ? "index loaded at the start" : "index loaded by the question");
}

} // namespace

BENCHMARK(BM_FirstQuestionAfterStart)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"entries", "prepared"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
