#include "ControlsFixture.h"

#include "ratingchecker/controls/pcsScrollbar.h"

#include <QComboBox>
#include <QKeyEvent>

using namespace qzn::rating;
using qzn::rating::testing::ControlsTest;

namespace {

struct ThumbCase {
    int height;
    double max;
    double value;
    int top;
    int length;
};

class ScrollbarTest : public ControlsTest {
protected:
    ScrollbarTest() {
        sb.resize(16, 360);
        sb.setCursorProbe([this] { return cursorOver; });
        QObject::connect(&sb, &pcsScrollbar::Scroll, [this] {
            ++scrolls;
            seen.push_back(sb.Value());
        });
    }

    QWidget host;
    pcsScrollbar sb{&host};
    bool cursorOver = true;
    int scrolls = 0;
    std::vector<double> seen;
};

TEST(ScrollbarThumb, SizeAndPlaceFollowMaxValueAndHeight) {
    const ThumbCase cases[] = {
        {360, 5, 0, 24, 62},    // (360 - 48) / 5 = 62.4
        {360, 5, 5, 274, 62},   // at Max the thumb's bottom sits on the down arrow
        {360, 1000, 0, 24, 30}, // a large Max gives the minimum thumb
        {360, 1000, 500, 165, 30},
        {360, 0.5, 0, 24, 312},   // Max below 1 counts as 1: the thumb fills the track
        {360, 100, 250, 306, 30}, // a value beyond Max is drawn at Max
        {78, 100, 50, 24, 30},    // the thumb fills the track exactly
        {60, 100, 50, 24, 12},    // a track shorter than the minimum: no negative room
        {30, 100, 50, 24, 0},     // no track at all
    };
    for (const ThumbCase& c : cases) {
        const auto t = pcsScrollbar::thumbFor(c.height, c.max, c.value);
        EXPECT_EQ(t.top, c.top) << c.height << " " << c.max << " " << c.value;
        EXPECT_EQ(t.length, c.length) << c.height << " " << c.max << " " << c.value;
    }
}

TEST_F(ScrollbarTest, MaxIsAtLeastOneAndPullsTheValueDown) {
    sb.setMax(0);
    EXPECT_EQ(sb.Max(), 1);
    sb.setMax(0.25);
    EXPECT_EQ(sb.Max(), 1);
    sb.setMax(100);
    sb.setValue(80);
    scrolls = 0;
    seen.clear();
    sb.setMax(30);
    EXPECT_EQ(sb.Value(), 30);
    EXPECT_EQ(scrolls, 1);
    // Value clamps to 0 .. Max and raises Scroll on every set, also an unchanged one.
    sb.setValue(-5);
    sb.setValue(0);
    sb.setValue(31);
    EXPECT_EQ(seen, (std::vector<double>{30, 0, 0, 30}));
}

TEST_F(ScrollbarTest, HeldArrowStepsAtOnceThenRepeatsEveryTickAfterTwentyTicks) {
    sb.setMax(1000);
    sb.setValue(500);
    seen.clear();
    press(&sb, {8, 10}); // the down arrow is at 336 .. 360; this is the up arrow
    EXPECT_EQ(sb.sbMode(), pcsScrollbar::UpPressed);
    EXPECT_EQ(sb.Value(), 499);
    runFor(190);
    EXPECT_EQ(sb.Value(), 499);
    runFor(10);
    EXPECT_EQ(sb.Value(), 498);
    runFor(50);
    EXPECT_EQ(sb.Value(), 493);
    release(&sb, {8, 10});
    EXPECT_EQ(sb.sbMode(), pcsScrollbar::UpHover);
    runFor(100);
    EXPECT_EQ(sb.Value(), 493);
    EXPECT_FALSE(sb.repeating());
    EXPECT_EQ(sb.holdCounter(), 0);

    // The down arrow steps the other way.
    press(&sb, {8, 350});
    EXPECT_EQ(sb.Value(), 494);
    release(&sb, {8, 350});
}

TEST_F(ScrollbarTest, HoldingTheUpArrowAtZeroKeepsRaisingScroll) {
    sb.setValue(0);
    scrolls = 0;
    press(&sb, {8, 5});
    runFor(250);
    EXPECT_EQ(sb.Value(), 0);
    EXPECT_GE(scrolls, 6);
    release(&sb, {8, 5});
}

TEST_F(ScrollbarTest, DraggingTheThumbClampsAndEndsOnReleaseOutside) {
    sb.setMax(5); // thumb 62 pixels at 24
    press(&sb, {8, 40});
    EXPECT_EQ(sb.sbMode(), pcsScrollbar::Dragging);
    moveHeld(&sb, {8, 40 + 125}); // half of the 250-pixel room
    EXPECT_DOUBLE_EQ(sb.Value(), 2.5);
    moveHeld(&sb, {8, -300});
    EXPECT_EQ(sb.Value(), 0);
    moveHeld(&sb, {30, 2000});
    EXPECT_EQ(sb.Value(), 5);
    cursorOver = false;
    release(&sb, {200, 2000});
    EXPECT_EQ(sb.sbMode(), pcsScrollbar::Idle);
    moveHeld(&sb, {8, 40});
    EXPECT_EQ(sb.Value(), 5);
}

TEST_F(ScrollbarTest, DraggingAThumbThatFillsTheTrackChangesNothing) {
    sb.resize(16, 78);
    sb.setMax(100);
    sb.setValue(40);
    press(&sb, {8, 30});
    moveHeld(&sb, {8, 60});
    EXPECT_EQ(sb.Value(), 40);
    release(&sb, {8, 60});
}

TEST_F(ScrollbarTest, HoverEndsAtTheNextTickOnceTheCursorLeaves) {
    mouse(&sb, QEvent::MouseMove, {8, 350}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(sb.sbMode(), pcsScrollbar::DownHover);
    runFor(9);
    EXPECT_EQ(sb.sbMode(), pcsScrollbar::DownHover);
    cursorOver = false;
    runFor(3);
    EXPECT_EQ(sb.sbMode(), pcsScrollbar::Idle);
    EXPECT_FALSE(sb.watchingHover());
}

TEST_F(ScrollbarTest, KeysOnTheHiddenBoxStepOnePixel) {
    sb.setMax(100);
    sb.setValue(10);
    host.show();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(sb.cb(), &down);
    EXPECT_EQ(sb.Value(), 11);
    EXPECT_EQ(sb.cb()->currentIndex(), 1);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(sb.cb(), &up);
    QCoreApplication::sendEvent(sb.cb(), &up);
    EXPECT_EQ(sb.Value(), 9);
    EXPECT_EQ(sb.cb()->currentIndex(), 1);
    // The box stays outside the visible width.
    EXPECT_GE(sb.cb()->x(), sb.width());
}

TEST_F(ScrollbarTest, SurfaceShowsArrowsTrackAndThumbWhereThePaintPutsThem) {
    sb.setMax(5);
    sb.setValue(5);
    const QImage& img = sb.surface();
    ASSERT_EQ(img.size(), QSize(16, 360));
    const QRgb track = img.pixel(8, 100);
    const QRgb thumbBody = img.pixel(8, 300);
    EXPECT_NE(track, thumbBody);
    // Thumb from 274 to 336; the track shows above it; the down arrow below it.
    EXPECT_EQ(img.pixel(8, 273), track);
    EXPECT_EQ(img.pixel(8, 280), thumbBody);
    // Arrows: the pressed look differs from the normal one.
    const QRgb upNormal = img.pixel(8, 8);
    press(&sb, {8, 10});
    EXPECT_NE(sb.surface().pixel(8, 8), upNormal);
    release(&sb, {8, 10});
}

} // namespace
