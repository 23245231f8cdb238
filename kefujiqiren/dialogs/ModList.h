#pragma once
// The list procedures the three list dialogs share (the random replies, the stock phrases, the
// knowledge base), over the report-style list `Lv1`:
// - column 1 holds the running number of the row in display order, written anew by every fill
//   and sort; one column of width 0 holds the row's id;
// - each column header's tag holds its plain caption; the caption carries " △" or " ▽" while
//   the list is sorted by that column;
// - the list's tag holds the 1-based number of the column sorted last ("0": none).
// Positions and columns here count from 1, as the forms' ListItems and ColumnHeaders do.

#include "platform/ui/ListView.h"

#include <string>
#include <vector>

namespace qzn::dialogs {

// One column of a list layout: plain caption and width in twips.
struct ListColumn {
    const char* caption;
    int widthTwips;
};

// FrmRnd: "编号" (running number), "广告语" (ASW), "Tid" (id, hidden).
const std::vector<ListColumn>& rndListColumns();
// frmAlways: "序号" (running number), "常用语" (ASW), "Tid" (id, hidden), "分类" (aType).
const std::vector<ListColumn>& alwaysListColumns();

// Creates `Lv1` with the columns (tags = plain captions, list tag "0", ascending, sorting off)
// and its header click bound to sortListByColumn.
ui::ListView* createListView(QWidget* parent, const std::vector<ListColumn>& columns);

// Column 1 of every row: "1" for the first row in display order up to "N".
void RenumberList(ui::ListView& list);

// The 1-based position of the selected row; -1 when none is selected.
int GetSelectedIndex(const ui::ListView& list);

// The text of sub-item `column` of the selected row (sub-item 1 is the list's column 2); empty
// when no row is selected, when column < 1 or when column > the number of columns - 1.
std::string GetSelectedSubItem(const ui::ListView& list, int column);

// The ColumnClick handler: column k (1-based) sorted ascending on a first click, the order
// flipped on a repeated click of the same column, kept on a click of another column; its
// caption marked " △" or " ▽", the others plain; then the rows numbered again. Rows added
// later keep their place (the sorting is switched off again).
void sortListByColumn(ui::ListView& list, int column);

// A list row's texts from UTF-8 texts, for fills.
std::vector<QString> listRow(std::initializer_list<std::string> texts);

} // namespace qzn::dialogs
