// The phrase table on 10,000 stock phrases: what one key release in the search box costs, the
// query, the HTML and the page updated and laid out in the browser engine (the write waits for
// the page's answer), in a view of the main window's size. Cases: every phrase (an empty search
// box), a search that keeps about a tenth, and one that keeps a single phrase; then the block of
// rows the page asks for as the seller scrolls on.
//
// Figures (10,000 phrases, RelWithDebInfo, wall time per key release, medians; the 8-core build
// machine under a load of 15-21 from four developers' builds, so single runs vary by half):
//   before (the whole table written into the page): every phrase 10.4 s (56 s under heavier
//     load), a tenth 0.6-1.6 s, one phrase 105-143 ms;
//   after (the first 15 rows written, the rest asked for as the seller scrolls): every phrase
//     21-30 ms, a tenth 21-32 ms, one phrase 9-16 ms; the next block of rows after a scroll to
//     the end about 60 ms from the scroll to the rows laid out.

#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/mainwindow/PhraseTable.h"
#include "platform/db/Database.h"
#include "platform/html/web/WebPage.h"
#include "platform/ui/Application.h"

#include <QWebEngineView>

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
    std::unique_ptr<QWebEngineView> view;
    std::unique_ptr<qzn::html::WebPage> page;
    qzn::mainwindow::PhraseTableFeed feed;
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
        // The main window's browser pane: 260 x 377 pixels.
        view = std::make_unique<QWebEngineView>();
        view->resize(260, 377);
        view->show();
        page = std::make_unique<qzn::html::WebPage>(view.get());
        page->setTimeoutMs(60000);
        feed.attach(view->page());
        if (!page->loadFile(std::string(QZN_PROGRAM_FOLDER) + "/show.htm")) {
            std::fprintf(stderr, "cannot load show.htm\n");
            std::exit(1);
        }
    }
    ~World() {
        page.reset();
        view.reset();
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
        if (!w.feed.write(*w.page, "", search))
            state.SkipWithError("the table was not written");
    }
}

// The seller scrolls to the end of the first rows: the page asks for the next block through the
// web channel and puts it into the table; timed until the page holds more rows.
void BM_ScrollOn(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.page->runScript("window.scrollTo(0, 0); 1"); // no place to grow back to
        w.feed.write(*w.page, "", "");
        state.ResumeTiming();
        w.page->runScript("window.scrollTo(0, document.documentElement.scrollHeight); 1");
        bool grown = false;
        for (int i = 0; i < 100000 && !grown; ++i) {
            const auto shown = w.page->runScript("alwaysTable.shown");
            grown = shown && shown->toInt() > qzn::mainwindow::PhraseTableFeed::kFirstRows;
        }
        if (!grown)
            state.SkipWithError("no rows came");
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_CreateTB, all_10000, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateTB, search_a_tenth, "售后")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateTB, search_one, "第9999条")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollOn)->Unit(benchmark::kMillisecond);
