#include "kefujiqiren/dialogs/ListDialog.h"

#include <charconv>
#include <limits>

namespace qzn::dialogs {

std::optional<std::int16_t> rowIdOf(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

void fillList(ui::ListView& list, std::vector<std::vector<QString>> rows) {
    list.clearRows();
    for (std::size_t n = 0; n < rows.size(); ++n)
        rows[n].insert(rows[n].begin(), QString::number(n + 1));
    list.addRows(std::move(rows));
}

} // namespace qzn::dialogs
