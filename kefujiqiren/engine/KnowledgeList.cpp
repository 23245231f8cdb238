/*
 * Builds the editor's listing of qzn_qst on a fresh connection from memory().connString: the
 * search text and approval filter become WHERE conditions joined by "and", the query runs in id
 * order, and each row is copied into a KnowledgeRow. Its passed column goes through
 * nullEmptyToNumeric, and the first value that is not a 16-bit number ends the listing with an
 * error, keeping the rows read before it.
 */
#include "kefujiqiren/engine/KnowledgeList.h"

#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/text/Chars.h"
#include "platform/text/Convert.h"

namespace qzn::engine {

// Null becomes 0 and integers are range-checked here, so 40000 gives nullopt. Reals and text go
// through text::cInt, and blank text such as "  " gives 0.
std::optional<std::int16_t> nullEmptyToNumeric(const db::Value& value) {
    if (value.isNull())
        return 0;
    if (value.isInteger()) {
        const std::int64_t n = value.toInteger();
        if (n < INT16_MIN || n > INT16_MAX)
            return std::nullopt;
        return static_cast<std::int16_t>(n);
    }
    if (value.isReal())
        return text::cInt(value.toReal());
    const std::string t = value.toText();
    if (text::trim(t).empty())
        return 0;
    return text::cInt(t);
}

KnowledgeListing listKnowledge(std::string_view keyStr, PassedFilter filter) {
    KnowledgeListing out;
    auto db = db::Database::openConnection(memory().connString);
    if (!db) {
        out.error = describeDbError(db.error());
        return out;
    }
    std::string sql = "select id, keywords, Question, Answer, passed from [qzn_qst]";
    std::vector<db::Value> params;
    std::vector<std::string> where;
    std::string key;
    for (char c : keyStr)
        if (c != '\'')
            key += c;
    // The test is on keyStr, not on key, so a keyStr of only apostrophes still adds the condition
    // with the pattern "%%". The one parameter ?1 serves all three columns.
    if (!keyStr.empty()) {
        where.push_back("(keywords like ?1 or Question like ?1 or Answer like ?1)");
        params.emplace_back("%" + key + "%");
    }
    if (filter == PassedFilter::Approved)
        where.push_back("passed = 1");
    else if (filter == PassedFilter::HeldBack)
        where.push_back("(passed = 0 or passed is null or trim(passed) = '')");
    // The first condition opens with " where " and the rest join with " and ". With Approved and a
    // search, the query ends "where (…) and passed = 1 order by id".
    for (std::size_t i = 0; i < where.size(); ++i)
        sql += (i == 0 ? " where " : " and ") + where[i];
    sql += " order by id";

    auto rs = db->query(sql, params);
    if (!rs) {
        out.error = describeDbError(rs.error());
        return out;
    }
    out.rows.reserve(static_cast<std::size_t>(rs->recordCount()));
    for (const auto& row : rs->rows()) {
        KnowledgeRow r;
        r.id = row[0].toInteger();
        r.keywords = row[1].toText();
        r.question = row[2].toText();
        r.answer = row[3].toText();
        auto passed = nullEmptyToNumeric(row[4]);
        // The error counts rows from 1, so the third row failing reads "第 3 条…". ok stays false
        // and rows holds the two rows before it.
        if (!passed) {
            out.error = "第 " + std::to_string(out.rows.size() + 1) + " 条记录的审核值“" + row[4].toText() +
                        "”不是数字";
            return out;
        }
        r.passed = *passed;
        out.rows.push_back(std::move(r));
    }
    out.ok = true;
    return out;
}

} // namespace qzn::engine
