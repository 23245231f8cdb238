#include "kefujiqiren/dialogs/ModList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace qzn::dialogs;
using qzn::ui::ListView;

namespace {

// The stock-phrase layout with rows as a fill leaves them: running number, phrase, id, category.
std::unique_ptr<ListView> phraseList(int rows) {
    std::unique_ptr<ListView> list(createListView(nullptr, alwaysListColumns()));
    std::vector<std::vector<QString>> texts;
    for (int n = 1; n <= rows; ++n)
        texts.push_back({QString::number(n), QString("phrase%1").arg(QChar('a' + (n * 7) % 26)),
                         QString::number(100 + n), QString("cat%1").arg(n % 3)});
    list->addRows(std::move(texts));
    return list;
}

std::vector<QString> column(const ListView& list, int c) {
    std::vector<QString> out;
    for (int r = 0; r < list.rowCount(); ++r)
        out.push_back(list.text(r, c));
    return out;
}

} // namespace

TEST(ModList, LayoutsCarryTheirCaptionsTagsAndWidths) {
    auto rnd = std::unique_ptr<ListView>(createListView(nullptr, rndListColumns()));
    auto always = phraseList(0);
    EXPECT_EQ(rnd->objectName(), "Lv1");
    EXPECT_EQ(rnd->tag(), "0");
    ASSERT_EQ(rnd->columnCount(), 3);
    ASSERT_EQ(always->columnCount(), 4);
    const char* rndCaptions[] = {"编号", "广告语", "Tid"};
    const char* alwaysCaptions[] = {"序号", "常用语", "Tid", "分类"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(rnd->columnCaption(c), rndCaptions[c]);
        EXPECT_EQ(rnd->columnTag(c), rndCaptions[c]);
    }
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(always->columnTag(c), alwaysCaptions[c]);
    EXPECT_EQ(always->columnWidth(2), 0); // the id column is invisible
    EXPECT_EQ(always->columnWidth(1), 333);
}

TEST(ModList, SelectionHelpersGiveMinusOneAndEmptyTextOutsideTheirRange) {
    auto list = phraseList(3);
    EXPECT_EQ(GetSelectedIndex(*list), -1);
    for (int c : {0, 1, 2, 3, 4})
        EXPECT_EQ(GetSelectedSubItem(*list, c), "") << c;
    list->selectRow(1);
    EXPECT_EQ(GetSelectedIndex(*list), 2);
    struct Case {
        int column;
        std::string text;
    };
    const Case cases[] = {{0, ""}, {1, list->text(1, 1).toStdString()}, {2, "102"}, {3, "cat2"}, {4, ""},
                          {-1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(GetSelectedSubItem(*list, c.column), c.text) << c.column;
}

TEST(ModList, SortMarksOverRepeatedAndOtherColumnClicks) {
    auto list = phraseList(5);
    struct Step {
        int column;           // clicked, 1-based
        const char* caption2; // caption of column 2 afterwards
        const char* caption4; // caption of column 4 afterwards
        bool descending;
    };
    const Step steps[] = {
        {2, "常用语 △", "分类", false},
        {2, "常用语 ▽", "分类", true},
        {2, "常用语 △", "分类", false},
        {2, "常用语 ▽", "分类", true},
        // Another column keeps the order: descending again, and column 2 loses its mark.
        {4, "常用语", "分类 ▽", true},
        {4, "常用语", "分类 △", false},
    };
    for (const Step& s : steps) {
        sortListByColumn(*list, s.column);
        SCOPED_TRACE(s.column);
        EXPECT_EQ(list->columnCaption(1), s.caption2);
        EXPECT_EQ(list->columnCaption(3), s.caption4);
        EXPECT_EQ(list->tag(), QString::number(s.column));
        EXPECT_FALSE(list->sorted());
        const auto keys = column(*list, s.column - 1);
        for (std::size_t r = 1; r < keys.size(); ++r)
            EXPECT_TRUE(s.descending ? keys[r - 1].compare(keys[r], Qt::CaseInsensitive) >= 0
                                     : keys[r - 1].compare(keys[r], Qt::CaseInsensitive) <= 0)
                << keys[r - 1].toStdString() << " / " << keys[r].toStdString();
        EXPECT_EQ(column(*list, 0), (std::vector<QString>{"1", "2", "3", "4", "5"}));
    }
    // The header click of the list runs the same sort.
    list->onColumnClick(0);
    EXPECT_EQ(list->columnCaption(0), "序号 △");
    EXPECT_EQ(list->columnCaption(3), "分类");
}

TEST(ModList, RunningNumbersSortAsTextAndTheIdStaysWithItsRow) {
    auto list = phraseList(12);
    std::map<QString, QString> idOfPhrase;
    for (int r = 0; r < list->rowCount(); ++r)
        idOfPhrase[list->text(r, 2)] = list->text(r, 1);
    list->selectRow(9); // number "10", id "110"
    sortListByColumn(*list, 1);
    EXPECT_EQ(column(*list, 2), (std::vector<QString>{"101", "110", "111", "112", "102", "103", "104", "105",
                                                      "106", "107", "108", "109"}));
    for (int r = 0; r < list->rowCount(); ++r) {
        EXPECT_EQ(list->text(r, 0), QString::number(r + 1));
        EXPECT_EQ(list->text(r, 1), idOfPhrase[list->text(r, 2)]);
    }
    // The selection moved with its row: it still addresses id 110.
    EXPECT_EQ(GetSelectedIndex(*list), 2);
    EXPECT_EQ(GetSelectedSubItem(*list, 2), "110");
}

TEST(ModList, RenumberAfterARemovalAndRowsAddedAfterASortKeepTheirPlace) {
    auto list = phraseList(4);
    sortListByColumn(*list, 3); // ids ascending
    list->removeRow(1);
    RenumberList(*list);
    EXPECT_EQ(column(*list, 0), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(column(*list, 2), (std::vector<QString>{"101", "103", "104"}));
    list->addRow(listRow({"4", "新的", "100", ""}));
    EXPECT_EQ(list->text(3, 2), "100");
}
