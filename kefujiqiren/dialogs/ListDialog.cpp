/*
 * Fills a list from query rows, putting each row's 1-based running number in front so column 1
 * matches what RenumberList writes.
 */
#include "kefujiqiren/dialogs/ListDialog.h"

namespace qzn::dialogs {

void fillList(ui::ListView& list, std::vector<std::vector<QString>> rows) {
    list.clearRows();
    for (std::size_t n = 0; n < rows.size(); ++n)
        rows[n].insert(rows[n].begin(), QString::number(n + 1));
    list.addRows(std::move(rows));
}

} // namespace qzn::dialogs
