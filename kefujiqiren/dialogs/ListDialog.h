#pragma once
// What the list dialogs (random replies, stock phrases) share beyond ModList: the id of the
// chosen row as the database layer takes it, and the fill of the list from query rows.

#include "platform/ui/ListView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qzn::dialogs {

// The program's title, shown by message boxes that name none.
inline constexpr const char* kProgramTitle = "青禾宝智能客服人";

// A row id from its text in the list or in txtId: a whole number the database layer can address;
// nullopt for empty text, letters, or a number outside the layer's id range.
std::optional<std::int16_t> rowIdOf(const std::string& text);

// Empties the list and adds the rows in order, each preceded by its running number "1" to "N".
void fillList(ui::ListView& list, std::vector<std::vector<QString>> rows);

} // namespace qzn::dialogs
