#include "ControlsFixture.h"

#include "platform/desktop/Api.h"
#include "platform/ui/Form.h"
#include "ratingchecker/controls/pcsListBox.h"
#include "tests/platform/skin/Contrast.h"

using namespace qzn::rating;
using qzn::rating::testing::ControlsTest;

namespace {

QColor at(const pcsListBox& list, int x, int y) {
    return list.surface().pixelColor(x, y);
}

constexpr QColor kItemBack{243, 243, 243};   // &HF3F3F3
constexpr QColor kSelBack{0x25, 0x64, 0x8B}; // &H8B6425
constexpr QColor kHeaderEdge{155, 155, 155}; // rows 0 and 21 of a header, and its right edge
constexpr QColor kHeaderTop{241, 243, 246};  // row 1 of a header

class ListBoxTest : public ControlsTest {
protected:
    ListBoxTest() {
        list.resize(200, 100);
        list.InitializeListBox();
        QObject::connect(&list, &pcsListBox::HeaderClick, [this](int h) { headerClicks.push_back(h); });
        QObject::connect(&list, &pcsListBox::ItemClick, [this](int h, int i) {
            itemClicks.push_back({h, i});
        });
    }

    // Headers of 22 pixels, each with n items of 20: a header and its items take 22 + 20 n.
    void groups(int headers, int items, bool pinLast = true) {
        for (int h = 0; h < headers; ++h) {
            list.AddHeader(QStringLiteral("k%1").arg(h), QStringLiteral("组%1").arg(h), true,
                           pinLast || h != headers - 1);
            for (int i = 0; i < items; ++i)
                list.AddItem(h, QStringLiteral("行%1-%2").arg(h).arg(i));
        }
        list.RedrawAll();
    }
    void clickAt(double y) {
        press(list.picDraw(), {100, y});
        release(list.picDraw(), {100, y});
    }
    void scrollTo(double v) { list.pSB()->setValue(v); }

    QWidget host;
    pcsListBox list{&host};
    std::vector<int> headerClicks;
    std::vector<std::pair<int, int>> itemClicks;
};

TEST_F(ListBoxTest, ScrollbarAppearsWithTheFirstRowTooManyAndNarrowsTheRows) {
    for (int i = 0; i < 5; ++i)
        list.AddItem(-1, QStringLiteral("项%1").arg(i));
    list.RedrawAll();
    EXPECT_FALSE(list.pSB()->isVisibleTo(&list));
    EXPECT_EQ(list.ItemWidth(), 200);
    EXPECT_EQ(list.pSB()->Value(), 0);
    EXPECT_EQ(list.surface().width(), 200);

    list.AddItem(-1, QStringLiteral("项5"));
    list.RedrawAll();
    EXPECT_TRUE(list.pSB()->isVisibleTo(&list));
    EXPECT_EQ(list.pSB()->Max(), 20);
    EXPECT_EQ(list.ItemWidth(), 184);
    EXPECT_EQ(list.pSB()->geometry(), QRect(184, 0, 16, 100));

    // Back to fitting: hidden again and the value back to 0.
    scrollTo(20);
    list.RemoveItem(-1, 0);
    EXPECT_FALSE(list.pSB()->isVisibleTo(&list));
    EXPECT_EQ(list.pSB()->Value(), 0);
    EXPECT_EQ(list.ItemWidth(), 200);
}

TEST_F(ListBoxTest, AddItemFindsItsTarget) {
    list.AddItem(0, "before any header");
    list.AddHeader("k0", "零");
    list.AddHeader("k1 ", "一");
    struct Case {
        QVariant relative;
        int header; // -1 the top list
    } cases[] = {{"K1", 1}, {" k0 ", 0}, {"none", -1}, {1, 1}, {0, 0}, {"1", 1}, {5, -1}, {-3, -1}, {2, -1}};
    for (const auto& c : cases) {
        const int before = list.ItemCount(c.header);
        list.AddItem(c.relative, "x");
        EXPECT_EQ(list.ItemCount(c.header), before + 1) << c.relative.toString().toStdString();
    }
    EXPECT_EQ(list.headers()[1].HeaderKey, "k1");
    EXPECT_EQ(list.ItemCount(-1), 5);
    // ItemCount: beyond the last header -1, below -1 zero.
    EXPECT_EQ(list.ItemCount(2), -1);
    EXPECT_EQ(list.ItemCount(-2), 0);
    EXPECT_EQ(list.HeaderCount(), 2);
}

TEST_F(ListBoxTest, PropertiesOfHeadersAndItemsAnswerOrReportOutOfRange) {
    groups(2, 3);
    list.AddItem(-1, "top");
    EXPECT_EQ(list.HeaderText(1), "组1");
    EXPECT_FALSE(list.HeaderText(2));
    EXPECT_FALSE(list.HeaderText(-1));
    list.setHeaderText(5, "nothing");
    EXPECT_EQ(list.ItemText(0, 2), "行0-2");
    EXPECT_EQ(list.ItemText(-1, 0), "top");
    // A header beyond the last or a top-list index beyond the last: an empty record.
    EXPECT_EQ(list.ItemText(7, 0), "");
    EXPECT_EQ(list.ItemText(-1, 9), "");
    EXPECT_EQ(list.ItemImage(7, 0), 0);
    // An index outside an existing header's items is an error; the back colour setter ignores it.
    EXPECT_FALSE(list.ItemText(0, 3));
    EXPECT_FALSE(list.setItemText(0, 3, "x"));
    EXPECT_FALSE(list.CustomItemHeight(1, -1));
    EXPECT_TRUE(list.setCustomItemBackColor(0, 3, 0xFF));

    // Custom getters give the item's own value even while the default is in use.
    EXPECT_EQ(list.CustomItemHeight(0, 0), 0);
    ASSERT_TRUE(list.setCustomItemHeight(0, 0, 40));
    list.RedrawAll();
    EXPECT_EQ(list.headers()[0].items[1].itemRect.top, 20 + 22 + 40);

    EXPECT_EQ(list.SelectedItem(), "-1:-1");
    list.setItemSelected(0, 2, true);
    EXPECT_EQ(list.SelectedItem(), "0:2");
    list.setItemSelected(-1, 0, true);
    EXPECT_EQ(list.SelectedItem(), "-1:0");
    EXPECT_EQ(list.ItemSelected(0, 2), false);
    list.Clear();
    EXPECT_EQ(list.SelectedItem(), "-1:-1");
    EXPECT_EQ(list.HeaderCount(), 0);
}

TEST_F(ListBoxTest, HeadersScrolledAboveStackAtTheTopAndTheOldestIsPushedOut) {
    groups(6, 3); // header tops 0, 82, 164, 246, 328, 410; content 492
    scrollTo(150);
    EXPECT_EQ(list.pinnedSlots(), (std::vector<std::int32_t>{0, 1, 2, -1}));
    EXPECT_FALSE(list.pinOverflow());
    for (int y : {0, 22, 44})
        EXPECT_EQ(at(list, 100, y), kHeaderEdge) << y;
    EXPECT_EQ(at(list, 100, 1), kHeaderTop);
    // Below the stack the rows of group 2 go on: its item 1 at 164 + 42 - 150 = 56.
    EXPECT_EQ(at(list, 150, 70), kItemBack);

    scrollTo(270);
    EXPECT_EQ(list.pinnedSlots(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(list.pinOverflow());

    // MaxHeaderPin 0 pins nothing.
    list.setMaxHeaderPin(0);
    scrollTo(270);
    EXPECT_TRUE(list.pinnedSlots().empty());
    EXPECT_EQ(at(list, 150, 5), kItemBack);
}

TEST_F(ListBoxTest, ClickingAPinnedHeaderScrollsItToItsPlaceWithoutToggling) {
    groups(6, 3);
    scrollTo(150);
    clickAt(30); // slot 1: group 1
    EXPECT_EQ(headerClicks, std::vector<int>{1});
    EXPECT_EQ(list.pSB()->Value(), 82 - 22);
    EXPECT_TRUE(list.headers()[1].HeaderExpand);

    // With the stack overflowing, one slot more: the pushed-out header stands above it.
    scrollTo(270);
    clickAt(5); // slot 0: group 1
    EXPECT_EQ(list.pSB()->Value(), 82 - 22);
}

TEST_F(ListBoxTest, ClickingAHeaderInPlaceTogglesItAndAHalfHiddenOneScrollsBelowTheStack) {
    groups(3, 3, false); // group 2 may not be pinned
    clickAt(10);
    EXPECT_EQ(headerClicks, std::vector<int>{0});
    EXPECT_FALSE(list.headers()[0].HeaderExpand);
    EXPECT_EQ(list.contentHeight(), 22 + 82 + 82);
    EXPECT_EQ(list.headers()[1].headerRect.top, 22);
    clickAt(10);
    EXPECT_TRUE(list.headers()[0].HeaderExpand);

    scrollTo(130); // groups 0 and 1 pinned; group 2 at view 34 .. 56, half under the stack
    headerClicks.clear();
    clickAt(50);
    EXPECT_EQ(headerClicks, std::vector<int>{2});
    EXPECT_EQ(list.pSB()->Value(), 164 - 44);
    EXPECT_TRUE(list.headers()[2].HeaderExpand);
}

TEST_F(ListBoxTest, ClickingItemsSelectsThemButNeitherSeparatorsNorEmptySpace) {
    list.AddHeader("k0", "零");
    list.AddItem(0, "甲");
    list.AddItem(0, "分隔", -1, true);
    list.AddItem(0, "乙");
    list.RedrawAll(); // header 0..22, items 22..42, 42..62, 62..82
    clickAt(30);
    EXPECT_EQ(itemClicks, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(list.SelectedItem(), "0:0");
    EXPECT_EQ(at(list, 150, 30), kSelBack);
    clickAt(70);
    EXPECT_EQ(list.SelectedItem(), "0:2");
    EXPECT_EQ(list.ItemSelected(0, 0), false);
    EXPECT_EQ(at(list, 150, 30), kItemBack);
    clickAt(50); // the separator
    clickAt(95); // below the rows
    EXPECT_EQ(itemClicks.size(), 2u);
    EXPECT_EQ(list.SelectedItem(), "0:2");

    // A separator selected through the property keeps the plain colours.
    list.setItemSelected(0, 1, true);
    list.RedrawAll();
    EXPECT_EQ(at(list, 150, 44), kItemBack);
    // Its two lines run at the middle, one pixel above and below.
    EXPECT_EQ(at(list, 150, 42 + 9), QColor(0xD3, 0xD3, 0xD3));
    EXPECT_EQ(at(list, 150, 42 + 11), QColor(0xD3, 0xD3, 0xD3));
    EXPECT_EQ(at(list, 150, 42 + 10), kItemBack);
}

TEST_F(ListBoxTest, RenderedListPutsHeadersRowsAndSelectionAtTheirPlaces) {
    list.AddItem(-1, "顶");              // 0 .. 20
    list.AddHeader("k0", "展开");        // 20 .. 42
    list.AddItem(0, "a");                // 42 .. 62
    list.AddItem(0, "b");                // 62 .. 82
    list.AddHeader("k1", "收起", false); // 82 .. 104
    list.AddItem(1, "hidden");
    list.setItemSelected(0, 1, true);
    list.RedrawAll();
    ASSERT_EQ(list.surface().size(), QSize(184, 100));
    EXPECT_EQ(at(list, 150, 10), kItemBack);
    EXPECT_EQ(at(list, 150, 20), kHeaderEdge);
    EXPECT_EQ(at(list, 150, 21), kHeaderTop);
    EXPECT_EQ(at(list, 150, 41), kHeaderEdge);
    EXPECT_EQ(at(list, 183, 30), kHeaderEdge); // the right edge line
    EXPECT_EQ(at(list, 150, 50), kItemBack);
    EXPECT_EQ(at(list, 150, 70), kSelBack);
    EXPECT_EQ(at(list, 150, 83), kHeaderTop);
    // The buttons: green pointing down on the expanded header, red pointing right on the other.
    const QColor green = at(list, 11, 20 + 10);
    EXPECT_GT(green.green(), green.red() + 60);
    const QColor red = at(list, 11, 82 + 11);
    EXPECT_GT(red.red(), red.green() + 60);
    // The captions are drawn: some pixel of each row's text area differs from its back.
    auto inked = [&](int top, int height, QColor back) {
        for (int y = top; y < top + height; ++y)
            for (int x = 25; x < 60; ++x)
                if (at(list, x, y) != back)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 20, kItemBack));
    EXPECT_TRUE(inked(62, 20, kSelBack));
}

TEST_F(ListBoxTest, NoItemBackgroundsLetTheBackgroundPictureShowAndAlphaPicturesBlend) {
    QImage back(200, 100, QImage::Format_RGB32);
    back.fill(QColor(200, 0, 0));
    list.setBackground(back);
    QImage pic(4, 4, QImage::Format_ARGB32);
    pic.fill(QColor(255, 0, 0, 128));
    ASSERT_TRUE(list.AddImage(pic));
    EXPECT_FALSE(list.AddImage(QImage()));
    EXPECT_EQ(list.ImageCount(), 2);
    list.AddItem(-1, "x", 0);
    list.AddItem(-1, "y", 1); // no picture to draw
    list.RedrawAll();
    // ((255 - a) x surface + a x picture) / 256 at x = 25 - 4 - 3, y = (20 - 4) / 2.
    EXPECT_EQ(at(list, 18, 8), QColor((127 * 243 + 128 * 255) / 256, (127 * 243) / 256, (127 * 243) / 256));
    EXPECT_EQ(at(list, 22, 8), kItemBack);
    list.setItemOpacity(0);
    EXPECT_EQ(at(list, 150, 10), QColor(200, 0, 0));
    EXPECT_EQ(at(list, 18, 8), QColor((127 * 200 + 128 * 255) / 256, 0, 0));
}

TEST_F(ListBoxTest, ATextColourThatCannotBeReadOnItsRowGivesWayAndOneThatCanIsDrawnAsDesigned) {
    // The design's grey lines on their light grey rows stay under 4.5:1, as would a light grey
    // header on the header's picture; black and the selected line's white on blue read.
    list.setHeaderForeColor(0xD0D0D0);
    list.setHeaderExpandForeColor(0xD0D0D0);
    list.AddHeader("k0", QStringLiteral("组零"));
    list.AddItem(0, QStringLiteral("近期给过他人(1)个差评"));
    list.AddItem(0, QStringLiteral("近期给过他人(0)个中评"));
    list.AddItem(0, QStringLiteral("给过他人所有评价(3)条"));
    ASSERT_TRUE(list.setCustomItemForeColor(0, 1, 0x000000));
    ASSERT_TRUE(list.setItemSelected(0, 2, true));
    list.RedrawAll();
    // The pixel of a row's text that stands out most from the row's back.
    auto ink = [&](int top, int height, QColor back) {
        QColor most = back;
        for (int y = top; y < top + height; ++y)
            for (int x = 25; x < 180; ++x)
                if (qzn::testing::contrast(at(list, x, y), back) > qzn::testing::contrast(most, back))
                    most = at(list, x, y);
        return most;
    };
    const struct {
        const char* row;
        int top;
        int height;
        QColor back;
        QColor design;
        bool givesWay;
    } rows[] = {
        {"header", 0, 22, at(list, 150, 11), QColor(0xD0, 0xD0, 0xD0), true},
        {"grey line", 22, 20, kItemBack, QColor(0x73, 0x73, 0x73), true},
        {"black line", 42, 20, kItemBack, QColor(Qt::black), false},
        {"selected line", 62, 20, kSelBack, QColor(Qt::white), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const QColor drawn = ink(r.top, r.height, r.back);
        EXPECT_GE(qzn::testing::contrast(drawn, r.back), 4.5) << drawn.name().toStdString();
        if (r.givesWay) {
            EXPECT_LT(drawn.lightness(), r.design.lightness()) << drawn.name().toStdString();
        } else {
            EXPECT_EQ(drawn, r.design);
        }
    }
}

TEST_F(ListBoxTest, SortingMovesOnlyTheTexts) {
    list.AddHeader("k0", "零");
    const char* texts[] = {"c", "a", "B", "b"};
    for (int i = 0; i < 4; ++i)
        list.AddItem(0, texts[i], i);
    list.SortHeaderItems(0, false);
    std::vector<QString> got;
    for (int i = 0; i < 4; ++i) {
        got.push_back(*list.ItemText(0, i));
        EXPECT_EQ(list.ItemImage(0, i), i);
    }
    EXPECT_EQ(got, (std::vector<QString>{"B", "a", "b", "c"}));
    list.AddItem(5, "2");
    list.AddItem(5, "10");
    list.SortNoHeaderItems(true);
    EXPECT_EQ(list.ItemText(-1, 0), "2");
    EXPECT_EQ(list.ItemText(-1, 1), "10");
}

TEST_F(ListBoxTest, RemovingItemsAndHeadersKeepsTheRestAndTheSelectionRight) {
    groups(3, 2);
    list.RemoveItem(1, 1);
    list.RemoveItem(1, 0);
    EXPECT_EQ(list.ItemCount(1), 0);
    EXPECT_EQ(list.HeaderCount(), 3);
    EXPECT_EQ(list.headers()[2].headerRect.top, 62 + 22);
    list.RemoveItem(4, 0);
    list.RemoveItem(0, 9);
    EXPECT_EQ(list.ItemCount(0), 2);

    list.setItemSelected(2, 1, true);
    list.RemoveHeader(0);
    EXPECT_EQ(list.SelectedItem(), "1:1");
    EXPECT_EQ(list.ItemSelected(1, 1), true);
    list.RemoveHeader(1);
    EXPECT_EQ(list.SelectedItem(), "-1:-1");
    list.RemoveHeader(-1);
    EXPECT_EQ(list.HeaderCount(), 1);
    // A removal clears the selection.
    list.AddItem(0, "x");
    list.setItemSelected(0, 0, true);
    list.RemoveItem(-1, 0);
    EXPECT_EQ(list.SelectedItem(), "-1:-1");
}

TEST_F(ListBoxTest, TenThousandRowsKeepTheirPlacesPastSixteenBits) {
    list.resize(200, 400);
    for (int h = 0; h < 20; ++h) {
        list.AddHeader(QStringLiteral("k%1").arg(h), QStringLiteral("组%1").arg(h));
        for (int i = 0; i < 500; ++i)
            list.AddItem(h, QStringLiteral("%1").arg(i));
    }
    list.RedrawAll();
    EXPECT_EQ(list.ItemCount(19), 500);
    EXPECT_EQ(list.contentHeight(), 20 * 22 + 10000 * 20);
    EXPECT_EQ(list.headers()[19].items[499].itemRect.bottom, 200440);
    scrollTo(1e9);
    EXPECT_EQ(list.pSB()->Value(), 200440 - 400);
    // The last row at the bottom of the view, the last four headers stacked above.
    EXPECT_EQ(list.pinnedSlots(), (std::vector<std::int32_t>{16, 17, 18, 19}));
    EXPECT_EQ(at(list, 150, 390), kItemBack);
    list.setItemSelected(19, 499, true);
    EXPECT_EQ(list.SelectedItem(), "19:499");
    list.RedrawAll();
    EXPECT_EQ(at(list, 150, 390), kSelBack);
}

TEST_F(ListBoxTest, WheelScrollsThreeRowsANotch) {
    groups(6, 3);
    QWheelEvent down({100, 50}, list.picDraw()->mapToGlobal(QPointF(100, 50)), {}, {0, -120}, Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.picDraw(), &down);
    EXPECT_EQ(list.pSB()->Value(), 60);
}

TEST_F(ListBoxTest, TheListIsDrivenFromOutsideThroughItsChildWindows) {
    qzn::ui::Form form({.name = "FrmWW", .caption = "青禾宝->中差评工具"});
    form.resize(300, 400);
    auto* picasa = new pcsListBox(&form);
    picasa->setObjectName("Picasa");
    picasa->setGeometry(8, 16, 240, 360);
    picasa->InitializeListBox();
    picasa->AddHeader("k0", "{num},[name]给他人");
    picasa->AddHeader("k1", "{num},卖家给[name]");
    picasa->AddItem(0, "请 打 开 旺旺 聊天 窗口");
    picasa->RedrawAll();
    form.formWindow().mirrorControls();
    using namespace qzn::desktop;
    const Hwnd list = form.formWindow().controlHwnd("Picasa");
    ASSERT_NE(list, 0);
    const Hwnd surface = findWindowEx(list, 0, std::string("ThunderRT6PictureBoxDC"), std::nullopt);
    ASSERT_NE(surface, 0);
    EXPECT_NE(form.formWindow().controlHwnd("pSB"), 0);
    EXPECT_NE(form.formWindow().controlHwnd("cb"), 0);
    sendMessage(surface, WM_LBUTTONDOWN, 1, (30 << 16) | 50);
    sendMessage(surface, WM_LBUTTONUP, 0, (30 << 16) | 50);
    EXPECT_EQ(picasa->SelectedItem(), "0:0");
}

} // namespace
