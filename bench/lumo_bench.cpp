// The chat display's log grows by one fragment per reply. Appending must not slow down as the
// log grows: the time of one log line (until the page has taken it) is measured on an empty
// log, after 1,000 lines and again after 20,000 lines, which are appended in bursts of 1,000
// whose times are reported too.

#include "chatdisplay/LumoHost.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>
#include <string>

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "lumo_bench";
    static char* argv[] = {name, nullptr};
    // Left alive at exit: the web engine does not survive its application going after main.
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    return *app;
}

bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Lines in the log: the start page's body holds only the log's groups of a hundred lines.
int fragmentCount(QWebEngineView* view) {
    int count = -1;
    bool done = false;
    view->page()->runJavaScript(
        QStringLiteral("(function(b){var c=b.lastElementChild;"
                       "return c?(b.childElementCount-1)*100+c.childElementCount:0;})(document.body)"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            count = v.toInt();
            done = true;
        });
    waitUntil([&] { return done; });
    return count;
}

// A reply of the full-automatic road as it reaches the log.
std::string logLine(int i) {
    return "<font size=2 color=blue>禾宝机器人 2024-01-01 09:00:00:</font> <br><font size=2 color=red>"
           "亲，您好，这款宝贝有现货的，今天下单今天发货哦 " +
           std::to_string(i) + "</font><br>";
}

void BM_AppendTwentyThousandLogLines(benchmark::State& state) {
    application();
    constexpr int kBatch = 1000;
    constexpr int kTotal = 20000;
    for (auto _ : state) {
        QWidget host;
        host.resize(300, 260);
        qzn::lumo::DLumo* control = qzn::lumo::createControlFromLibrary(LUMO_LIBRARY, &host);
        if (control == nullptr) {
            state.SkipWithError("the control could not be created");
            return;
        }
        control->widget()->setGeometry(0, 0, 249, 209);
        host.show();
        auto* view = control->widget()->findChild<QWebEngineView*>("browser");
        bool loaded = false;
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&] { loaded = true; });
        waitUntil([&] { return loaded; });

        int appended = 0;
        // The mean time of single lines, each added and waited for as the robot adds them.
        const auto singles = [&]() -> double {
            constexpr int kSingles = 20;
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kSingles; ++i) {
                control->AddHTML(logLine(appended++));
                if (!waitUntil([&] { return fragmentCount(view) == appended; }))
                    return -1;
            }
            return static_cast<double>(timer.nsecsElapsed()) / 1e6 / kSingles;
        };
        const double firstSingleMs = singles();

        double firstMs = 0, lastMs = 0, after1000Ms = 0;
        for (int batch = 0; batch < kTotal / kBatch; ++batch) {
            if (batch == 1)
                after1000Ms = singles();
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kBatch; ++i)
                control->AddHTML(logLine(appended++));
            if (!waitUntil([&] { return fragmentCount(view) == appended; })) {
                state.SkipWithError("the page did not take the fragments");
                return;
            }
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (batch == 0)
                firstMs = ms;
            lastMs = ms;
        }
        const double laterSingleMs = singles();
        if (firstSingleMs < 0 || after1000Ms < 0 || laterSingleMs < 0) {
            state.SkipWithError("the page did not take a line");
            return;
        }
        state.counters["single_line_ms"] = firstSingleMs;
        state.counters["single_line_after_1000_ms"] = after1000Ms;
        state.counters["single_line_after_20000_ms"] = laterSingleMs;
        state.counters["first_1000_ms"] = firstMs;
        state.counters["last_1000_ms"] = lastMs;
    }
    state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_AppendTwentyThousandLogLines)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
