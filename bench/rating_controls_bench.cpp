// The grouped list with 10,000 rows in 20 groups at the rating checker's panel size: what one
// repaint costs while scrolling (the view moves, no new layout), and what a full relayout and
// repaint costs. The target is under 5 ms a repaint.
#include "platform/ui/Application.h"
#include "ratingchecker/controls/pcsListBox.h"

#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using qzn::rating::pcsListBox;

std::unique_ptr<pcsListBox> bigList() {
    qzn::ui::testApplication();
    auto list = std::make_unique<pcsListBox>();
    list->resize(240, 360);
    list->InitializeListBox();
    QImage pic(16, 16, QImage::Format_ARGB32);
    pic.fill(QColor(200, 40, 40, 160));
    list->AddImage(pic);
    for (int h = 0; h < 20; ++h) {
        list->AddHeader(QStringLiteral("k%1").arg(h), QStringLiteral("%1,买家给他人的评价").arg(h));
        for (int i = 0; i < 500; ++i)
            list->AddItem(h, QStringLiteral("第%1条 中评 2026-12-%2").arg(i).arg(i % 28 + 1),
                          i % 7 == 0 ? 0 : -1, i % 50 == 49);
    }
    list->setItemSelected(3, 10, true);
    list->RedrawAll();
    return list;
}

// One scroll step: the scrollbar's value moves and the view is painted again.
void BM_ScrollRepaint(benchmark::State& state) {
    auto list = bigList();
    const double max = list->pSB()->Max();
    double v = 0;
    for (auto _ : state) {
        v += 37;
        if (v > max)
            v = 0;
        list->pSB()->setValue(v);
        benchmark::DoNotOptimize(list->surface().constBits());
    }
    state.counters["rows"] = 10000;
}
BENCHMARK(BM_ScrollRepaint)->Unit(benchmark::kMicrosecond);

// RedrawAll: the layout of all rows, the header bitmaps and the paint.
void BM_RedrawAll(benchmark::State& state) {
    auto list = bigList();
    list->pSB()->setValue(list->pSB()->Max() / 2);
    for (auto _ : state) {
        list->RedrawAll();
        benchmark::DoNotOptimize(list->surface().constBits());
    }
}
BENCHMARK(BM_RedrawAll)->Unit(benchmark::kMicrosecond);

// A click that toggles a header: hit test, relayout and repaint.
void BM_HeaderToggleClick(benchmark::State& state) {
    auto list = bigList();
    for (auto _ : state) {
        list->pSB()->setValue(0);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 5), QPointF(100, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->picDraw(), &press);
    }
}
BENCHMARK(BM_HeaderToggleClick)->Unit(benchmark::kMicrosecond);

} // namespace
