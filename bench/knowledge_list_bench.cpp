// The knowledge-base editor with 100,000 entries: the time from a listing's start to a filled
// list (the load, a filter, a search that finds every tenth entry, one that finds nothing). The
// list view keeps its texts in a model, so a fill is one model reset, not a widget per row.

#include "kefujiqiren/dialogs/frmKnowledge.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/paths/Paths.h"
#include "platform/ui/ListView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRadioButton>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kEntries = 100000;

QApplication& application() {
    static int argc = 1;
    static char name[] = "knowledge_list_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A program folder with a knowledge database of kEntries entries, removed at exit.
struct Fixture {
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qzn-kbench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        auto db = qzn::db::Database::create(folder + "/answer.dll");
        qzn::db::Transaction tx(*db);
        for (int i = 0; i < kEntries; ++i)
            db->execute("insert into qzn_qst(keywords, Question, Answer, passed) values(?,?,?,?)",
                        {"关键字" + std::to_string(i) + (i % 10 == 0 ? " 包邮" : ""),
                         "顾客会问的问题第" + std::to_string(i) + "条",
                         "机器人回复的答案，第" + std::to_string(i) + "条",
                         i % 3 == 0 ? qzn::db::Value() : qzn::db::Value(i % 2)});
        tx.commit();
        qzn::paths::setProgramFolder(folder);
        application();
        form = new qzn::dialogs::frmKnowledge();
    }
    ~Fixture() {
        delete form;
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    qzn::dialogs::frmKnowledge* form = nullptr;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_List(benchmark::State& state, int option, std::string key) {
    Fixture& f = fixture();
    f.form->Option1(option)->setChecked(true);
    int rows = 0;
    for (auto _ : state) {
        rows = f.form->GetListQST(*f.form->Lv1(), "qzn_qst", 1, key);
        QApplication::processEvents();
    }
    state.counters["rows"] = rows;
}

BENCHMARK_CAPTURE(BM_List, all, 0, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, held_back, 2, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, search_every_tenth, 0, "包邮")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, search_nothing, 0, "没有这个词")->Unit(benchmark::kMillisecond);

} // namespace
