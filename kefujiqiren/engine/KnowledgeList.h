#pragma once
// The knowledge-base editor's listing of qzn_qst: a search over keywords, question and answer
// and a filter on approval, in id order.

#include "platform/db/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::engine {

// The editor's three option buttons, by index.
enum class PassedFilter { All = 0, Approved = 1, HeldBack = 2 };

struct KnowledgeRow {
    std::int64_t id = 0;
    std::string keywords, question, answer; // Null as empty text
    std::int16_t passed = 0;                // nullEmptyToNumeric of passed
};

struct KnowledgeListing {
    bool ok = false;
    std::vector<KnowledgeRow> rows; // on failure, the rows before the failing one
    std::string error;              // in Chinese
};

// 0 for Null, empty text or blanks; otherwise the value as a 16-bit integer; none when it is no
// number or lies outside 16 bits.
std::optional<std::int16_t> nullEmptyToNumeric(const db::Value& value);

// The rows of qzn_qst whose keywords, Question or Answer contain keyStr (apostrophes removed
// first; "%" and "_" typed by the seller keep their pattern meaning; ASCII letters match without
// case), filtered by approval; a held-back row is one whose passed is 0 or Null. The search text
// is a bound parameter. Uses memory().connString.
KnowledgeListing listKnowledge(std::string_view keyStr, PassedFilter filter);

} // namespace qzn::engine
