#include "UiFixture.h"

#include "platform/ui/Twips.h"

#include <QWidget>

using namespace qzn::ui;
using qzn::ui::testing::UiTest;

TEST_F(UiTest, TwipsAndPixelsAtNinetySixDpi) {
    EXPECT_EQ(twipsPerPixel(), 15);
    const std::pair<int, int> toPixels[] = {{0, 0},      {7, 0},      {8, 1},   {15, 1},
                                            {4400, 293}, {7700, 513}, {-15, -1}};
    for (auto [twips, pixels] : toPixels)
        EXPECT_EQ(twipsToPixels(twips), pixels) << twips;
    EXPECT_EQ(pixelsToTwips(293), 4395);

    QWidget parent;
    QWidget child(&parent);
    placeTwips(&child, 120, 3840, 1575, 495);
    EXPECT_EQ(child.geometry(), QRect(8, 256, 105, 33));
    EXPECT_EQ(leftTwips(&child), 120);
    EXPECT_EQ(widthTwips(&child), 1575);
    moveTwips(&child, 600, 720);
    EXPECT_EQ(child.pos(), QPoint(40, 48));
}
