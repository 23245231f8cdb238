// The desktop calls the robot makes on every notice and tick: finding a pane among a chat
// window's descendants, and carrying posted messages through the virtual loop.
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"

#include <benchmark/benchmark.h>

using namespace qzn::desktop;

namespace {

// Twenty chat windows of about forty controls each, the last one holding two browser panes.
Hwnd buildChats(TestDesktop& td) {
    const Pid im = td.addProcess("aliim.exe");
    Hwnd last = 0;
    for (int c = 0; c < 20; ++c) {
        last = td.addWindow(im, "StandardFrame", "chat " + std::to_string(c));
        const Hwnd tabs = td.addWindow(im, "SuperTabCtrl", "", last);
        for (int i = 0; i < 40; ++i)
            td.addWindow(im, i % 10 ? "Static" : "StandardWindow", "", i % 2 ? tabs : last);
        td.addWindow(im, "Internet Explorer_Server", "", tabs);
        td.addWindow(im, "Internet Explorer_Server", "", last);
    }
    return last;
}

void BM_FindSecondPane(benchmark::State& state) {
    TestDesktop td;
    const Hwnd chat = buildChats(td);
    for (auto _ : state) {
        int panes = 0;
        Hwnd found = 0;
        enumChildWindows(chat, [&](Hwnd h) {
            if (getClassName(h) == "Internet Explorer_Server" && ++panes == 2) {
                found = h;
                return false;
            }
            return true;
        });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindSecondPane);

void BM_FindChatByClassAndChild(benchmark::State& state) {
    TestDesktop td;
    buildChats(td);
    for (auto _ : state) {
        const Hwnd frame = findWindow("StandardFrame", "chat 0");
        benchmark::DoNotOptimize(findWindowEx(frame, 0, "SuperTabCtrl", std::nullopt));
    }
}
BENCHMARK(BM_FindChatByClassAndChild);

void BM_PostAndPump(benchmark::State& state) {
    TestDesktop td;
    int got = 0;
    const Hwnd w =
        td.addWindow(0, "W", "", 0, makeWndProc([&](Hwnd, Msg, WParam, LParam) { return ++got, 0; }));
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            postMessage(w, WM_USER, i, 0);
        td.loop().doEvents();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PostAndPump);

} // namespace
