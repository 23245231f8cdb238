// A seller's day for the full-automatic robot: buyers write one after another and the robot
// answers each from the knowledge base, with the real main window on the virtual clock (the
// road's waits cost nothing here, so what is left is the work of an exchange). The time of one
// exchange, from the buyer's message to the closed chat, is measured over the first hundred
// exchanges and over a hundred after 10,000 exchanges, when the conversation log holds the day;
// the counters give both (ms_first_100, ms_after_10000) and their ratio.

#include "imsim/ImClient.h"
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/ModKfjqr.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "platform/db/Database.h"
#include "platform/desktop/LocalDesktop.h"
#include "platform/loop/VirtualLoop.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/ui/Application.h"
#include "shared/ModFun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace dt = qzn::desktop;
using namespace qzn;

namespace {

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

const std::string kSeller = "青禾宝小店";
const std::vector<std::string> kQuestions = {"什么时候发货？", "可以退货吗？", "包邮吗？", "有优惠吗？"};

// A temporary folder removed with what it holds.
struct Folder {
    std::string path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "qzn-day-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

bool makeKnowledgeBase(const std::string& file) {
    auto db = db::Database::create(file);
    if (!db)
        return false;
    db->execute("DELETE FROM qzn_qst");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"发货", "亲，下午四点前付款当天发货，之后的订单第二天上午发出哦。"},
        {"退货", "亲，支持七天无理由退换货，商品不影响二次销售即可，请在订单里申请哦。"},
        {"包邮", "亲，全国包邮哦，偏远地区除外。"},
        {"优惠", "亲，店铺首页有满减券，领券下单更划算哦。"}};
    for (const auto& [keywords, answer] : rows)
        if (!db->addRow("qzn_qst", {{"keywords", db::Value(keywords)},
                                    {"Question", db::Value(keywords)},
                                    {"Answer", db::Value(answer)},
                                    {"passed", db::Value(1)}}))
            return false;
    return true;
}

// The robot at work in the main window; exchange() plays one buyer's message to its end.
class Day {
public:
    explicit Day(benchmark::State& state) {
        // The web engine's sandbox refuses to run as root (containers, CI).
        if (::geteuid() == 0)
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        ui::testApplication();
        m_desktop = std::make_unique<dt::LocalDesktop>("Qzn智能客服.exe");
        m_scopedDesktop = std::make_unique<dt::ScopedDesktop>(*m_desktop);
        shared::setServedProgram(shared::Program::Assistant);
        paths::setProgramFolder(QZN_PROGRAM_FOLDER);
        paths::setRoot(m_folder.path + "/root");
        process::shell("regsvr32  Lumo.ocx -s", process::ShowMode::MinimizedFocus);
        const std::string file = m_folder.path + "/answer.dll";
        if (m_folder.path.empty() || !makeKnowledgeBase(file)) {
            state.SkipWithError("cannot make the knowledge base");
            return;
        }
        engine::resetMemory();
        engine::resetDeliveryState();
        engine::dropKnowledgeIndex();
        engine::clearBuyerSlots(loop::current().epochMs());
        engine::RobotMemory& mem = engine::memory();
        mem.iniPath = m_folder.path + "/qzn.ini";
        mem.settings.sellerAccount = kSeller;
        mem.settings.poorLimit = 3;
        mem.settings.poorReply = "亲，这个问题我去问问掌柜再回复您";
        mem.randomReplies = {"嗯嗯，您说"};

        m_form = std::make_unique<mainwindow::FrmKf>();
        m_form->setWindowTitle("青禾宝智能客服助手");
        m_form->show();
        m_loop.doEvents();
        engine::buildConnString(file);
        m_form->setMyName(kSeller);
        m_form->setWorkMode(2, m_form->Option1(2), m_form->Option2(2));
        m_form->cmdStartClick();
        m_loop.runFor(6000); // the mode's toast goes
        if (mem.runState != 1 || mem.workMode != 2) {
            state.SkipWithError("the robot did not start");
            return;
        }
        m_client = std::make_unique<imsim::ImClient>();
        m_ready = true;
    }
    ~Day() {
        m_client.reset();
        m_form.reset();
        m_loop.doEvents();
        paths::setProgramFolder({});
        paths::setRoot({});
    }

    bool ready() const { return m_ready; }

    // One buyer's message, answered and the chat closed; false when the robot did not answer.
    bool exchange() {
        const int i = m_count++;
        const std::string buyer = "tb_buyer" + std::to_string(i); // a day's buyers are new ones
        const dt::Hwnd w =
            m_client->buyerSays(buyer, kQuestions[static_cast<std::size_t>(i) % kQuestions.size()]);
        return m_loop.runUntil([&] { return !m_client->isOpen(w); }, 30000);
    }

    // The mean time of n exchanges in ms: the main thread's processor time (the phrase page's
    // scripts make its wall time wait on the browser's process as well) and the wall time.
    struct Spent {
        double cpu = -1, wall = -1;
    };
    Spent timeExchanges(int n) {
        const double cpu0 = threadCpuMs();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            if (!exchange())
                return {};
        const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wall0;
        return {(threadCpuMs() - cpu0) / n, wall.count() / n};
    }

private:
    Folder m_folder;
    loop::VirtualLoop m_loop;
    loop::ScopedLoop m_scopedLoop{m_loop};
    std::unique_ptr<dt::LocalDesktop> m_desktop;
    std::unique_ptr<dt::ScopedDesktop> m_scopedDesktop;
    std::unique_ptr<mainwindow::FrmKf> m_form;
    std::unique_ptr<imsim::ImClient> m_client;
    int m_count = 0;
    bool m_ready = false;
};

void BM_ExchangeAfterADayOfExchanges(benchmark::State& state) {
    const int day = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Day d(state);
        if (!d.ready())
            return;
        const Day::Spent first = d.timeExchanges(100);
        Day::Spent onTheDay = first;
        for (int done = 100; done < day && onTheDay.cpu >= 0; done += 100)
            onTheDay = d.timeExchanges(100);
        const Day::Spent later = onTheDay.cpu < 0 ? onTheDay : d.timeExchanges(100);
        if (first.cpu < 0 || later.cpu < 0) {
            state.SkipWithError("an exchange was not answered");
            return;
        }
        const std::string after = "_after_" + std::to_string(day);
        state.counters["cpu_ms_first_100"] = first.cpu;
        state.counters["cpu_ms" + after] = later.cpu;
        state.counters["cpu_ratio"] = later.cpu / first.cpu;
        state.counters["wall_ms_first_100"] = first.wall;
        state.counters["wall_ms" + after] = later.wall;
    }
}
BENCHMARK(BM_ExchangeAfterADayOfExchanges)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
