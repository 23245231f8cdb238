// A form's log box mirrored to the shared desktop: the robot appends a line to its hidden log
// after every reply, and the desktop keeps the box's text as the window's text, so that other
// programs read it. Appending a line must cost what the line holds, not what the log holds: the
// time of one appended line is measured over the first hundred lines and over a hundred after
// 10,000 lines, with the desktop in this process and through the desktop service.

#include "platform/desktop/Api.h"
#include "platform/desktop/DesktopService.h"
#include "platform/desktop/LocalDesktop.h"
#include "platform/desktop/RemoteDesktop.h"
#include "platform/loop/VirtualLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QTextCursor>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
namespace dt = qzn::desktop;
using namespace qzn;

namespace {

// A reply as the log holds it: the buyer's line, the seller's header and the reply.
std::string logLine(int i) {
    return "<font size=2 face='宋体' color=#737373>tb_buyer" + std::to_string(i) +
           "：<br>  什么时候发货？</font><br><font face='宋体' color=blue "
           "size=2>青禾宝小店(16-42：7)</font><br>"
           "亲，下午四点前付款当天发货，之后的订单第二天上午发出哦。\n";
}

class LogForm : public ui::Form {
public:
    LogForm() : ui::Form({.name = "FrmKf", .caption = "青禾宝智能客服助手"}) {
        box = new QPlainTextEdit(this);
        box->setObjectName("TxtHistory");
        box->setUndoRedoEnabled(false);
        box->setVisible(false);
        formWindow().mirrorControls();
    }
    void append(const std::string& text) {
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromStdString(text));
    }
    QPlainTextEdit* box;
};

// The mean time of one appended line over n lines, in ms.
double timeLines(LogForm& form, int& written, int n) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        form.append(logLine(written++));
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / n;
}

void measure(benchmark::State& state, int lines) {
    LogForm form;
    int written = 0;
    const double first = timeLines(form, written, 100);
    while (written < lines)
        timeLines(form, written, 100);
    const double later = timeLines(form, written, 100);
    // The desktop holds the whole log, as the box shows it.
    const dt::Hwnd h = form.formWindow().controlHwnd("TxtHistory");
    if (dt::getWindowText(h) != form.box->toPlainText().replace("\n", "\r\n").toStdString()) {
        state.SkipWithError("the desktop's copy of the log differs from the box");
        return;
    }
    state.counters["ms_first_100"] = first;
    state.counters["ms_after_" + std::to_string(lines)] = later;
    state.counters["ratio"] = later / first;
}

void BM_LogLineInProcess(benchmark::State& state) {
    ui::testApplication();
    for (auto _ : state) {
        loop::VirtualLoop loop;
        loop::ScopedLoop scopedLoop(loop);
        dt::LocalDesktop desktop("bench.exe");
        dt::ScopedDesktop scopedDesktop(desktop);
        measure(state, static_cast<int>(state.range(0)));
    }
}
BENCHMARK(BM_LogLineInProcess)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LogLineThroughTheService(benchmark::State& state) {
    ui::testApplication();
    for (auto _ : state) {
        std::string folder = (fs::temp_directory_path() / "qzn-mirror-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            state.SkipWithError("no temporary folder");
            return;
        }
        {
            dt::DesktopService service;
            service.setLog([](const std::string&) {});
            if (const std::string error = service.listen(folder + "/desktop.sock"); !error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            std::thread serving([&] { service.run(60000); });
            {
                loop::VirtualLoop loop;
                loop::ScopedLoop scopedLoop(loop);
                std::string error;
                auto desktop = dt::RemoteDesktop::connect(folder + "/desktop.sock", "bench.exe", &error);
                if (!desktop) {
                    state.SkipWithError(error.c_str());
                } else {
                    dt::ScopedDesktop scopedDesktop(*desktop);
                    measure(state, static_cast<int>(state.range(0)));
                }
            }
            service.stop();
            serving.join();
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}
BENCHMARK(BM_LogLineThroughTheService)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
