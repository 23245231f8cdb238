/*
 * Column layouts and list procedures the list dialogs share. createListView binds header clicks to
 * sortListByColumn, which keeps the list tag, the header captions and the running numbers in step.
 * The Get functions read the selection in 1-based terms.
 */
#include "kefujiqiren/dialogs/ModList.h"

namespace qzn::dialogs {

const std::vector<ListColumn>& rndListColumns() {
    // Tid has width 0, so the id column is hidden, yet GetSelectedSubItem can still read it as
    // sub-item 2.
    static const std::vector<ListColumn> columns{{"编号", 700}, {"广告语", 8200}, {"Tid", 0}};
    return columns;
}

const std::vector<ListColumn>& alwaysListColumns() {
    static const std::vector<ListColumn> columns{{"序号", 600}, {"常用语", 5000}, {"Tid", 0}, {"分类", 1300}};
    return columns;
}

ui::ListView* createListView(QWidget* parent, const std::vector<ListColumn>& columns) {
    auto* list = new ui::ListView(parent);
    list->setObjectName("Lv1");
    for (const ListColumn& c : columns)
        list->addColumn(QString::fromUtf8(c.caption), c.widthTwips);
    // With tag "0" the first header click matches no previous column, so it keeps the current
    // order instead of flipping it.
    list->setTag("0");
    // The list reports columns from 0; sortListByColumn counts them from 1.
    list->onColumnClick = [list](int column) { sortListByColumn(*list, column + 1); };
    return list;
}

void RenumberList(ui::ListView& list) {
    list.setColumnTexts(0, [](int row) { return QString::number(row + 1); });
}

int GetSelectedIndex(const ui::ListView& list) {
    const int row = list.selectedRow();
    return row < 0 ? -1 : row + 1;
}

std::string GetSelectedSubItem(const ui::ListView& list, int column) {
    const int row = list.selectedRow();
    // Sub-item k is list column k counted from 0, so with four columns sub-items 1 to 3 are
    // readable.
    if (row < 0 || column < 1 || column > list.columnCount() - 1)
        return {};
    return list.text(row, column).toStdString();
}

void sortListByColumn(ui::ListView& list, int column) {
    if (column < 1 || column > list.columnCount())
        return;
    for (int c = 0; c < list.columnCount(); ++c)
        list.setColumnCaption(c, list.columnTag(c));
    bool numeric = false;
    const int last = list.tag().toInt(&numeric);
    // Clicking column 2 twice: the second click finds tag "2", flips the order from 0 to 1, and
    // the caption gets " ▽".
    if (numeric && last == column)
        list.setSortOrder(list.sortOrder() == 0 ? 1 : 0);
    const bool descending = list.sortOrder() == 1;
    list.setColumnCaption(column - 1, list.columnTag(column - 1) +
                                          (descending ? QStringLiteral(" ▽") : QStringLiteral(" △")));
    list.setTag(QString::number(column));
    // Key and order first, then one sort as the switch goes on; off again so that rows added
    // later keep the order they are added in.
    list.setSortKey(column - 1);
    list.setSorted(true);
    list.setSorted(false);
    RenumberList(list);
}

std::vector<QString> listRow(std::initializer_list<std::string> texts) {
    std::vector<QString> row;
    row.reserve(texts.size());
    for (const std::string& t : texts)
        row.push_back(QString::fromStdString(t));
    return row;
}

} // namespace qzn::dialogs
