// The phrase table on 10,000 stock phrases: what one key release in the search box costs, the
// query, the HTML and the page updated in the browser engine (the write waits for the page's
// answer). Cases: every phrase (an empty search box), a search that keeps about a tenth, and one
// that keeps a single phrase.

#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/mainwindow/PhraseTable.h"
#include "platform/db/Database.h"
#include "platform/html/web/WebPage.h"
#include "platform/ui/Application.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* kTypes[] = {"售前", "售后", "物流", "催付", "问候", "议价", "退换", "发票", "活动", "其他"};

struct World {
    std::string dir;
    std::unique_ptr<qzn::html::WebPage> page;
    World() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (::geteuid() == 0)
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        qzn::ui::testApplication();
        std::string tmpl = (fs::temp_directory_path() / "qzn-phrase-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        auto db = qzn::db::Database::create(dir + "/answer.dll");
        if (!db) {
            std::fprintf(stderr, "cannot build the database: %s\n", db.error().c_str());
            std::exit(1);
        }
        qzn::db::Transaction tx(*db);
        for (int i = 0; i < 10000; ++i)
            db->addRow("qzn_always", {{"ASW", "亲，第" + std::to_string(i) +
                                                  "条常用语：您好，欢迎光临本店，有什么可以帮您的吗？"},
                                      {"aType", kTypes[i % 10]}});
        tx.commit();
        qzn::engine::resetMemory();
        qzn::engine::buildConnString(dir + "/answer.dll");
        page = std::make_unique<qzn::html::WebPage>();
        page->setTimeoutMs(60000);
        if (!page->loadFile(std::string(QZN_PROGRAM_FOLDER) + "/show.htm")) {
            std::fprintf(stderr, "cannot load show.htm\n");
            std::exit(1);
        }
    }
    ~World() {
        page.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

World& world() {
    static World w;
    return w;
}

void BM_CreateTB(benchmark::State& state, const char* search) {
    World& w = world();
    for (auto _ : state) {
        if (!qzn::mainwindow::writePhraseTable(*w.page, "", search))
            state.SkipWithError("the table was not written");
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_CreateTB, all_10000, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateTB, search_a_tenth, "售后")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateTB, search_one, "第9999条")->Unit(benchmark::kMillisecond);
