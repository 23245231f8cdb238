#pragma once
// What the list dialogs (random replies, stock phrases) share beyond ModList: the fill of the
// list from query rows. The chosen row's id is read with engine::rowIdOf, as wide as the table's
// counter.

#include "platform/ui/ListView.h"

#include <vector>

namespace qzn::dialogs {

// The program's title, shown by message boxes that name none.
inline constexpr const char* kProgramTitle = "青禾宝智能客服人";

// Empties the list and adds the rows in order, each preceded by its running number "1" to "N".
void fillList(ui::ListView& list, std::vector<std::vector<QString>> rows);

} // namespace qzn::dialogs
