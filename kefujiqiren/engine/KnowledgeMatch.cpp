/*
 * Answers a buyer's message from qzn_qst in two ways that give the same replies. The index way
 * (findAnswer, askKnowledge, prepareKnowledgeIndex) keeps one KnowledgeIndex in g_index, creates
 * it on first use and syncs it with the database file before each question. The query way
 * (findAnswerByQueries) sends the SQL from buildKnowledgeQuestion for each question. Both walk
 * pass 1 then 2 and i from 1 to n, stop at the first question that returns an entry, and fall back
 * to the fixed replies on an error, a Null Answer or no match.
 */
#include "kefujiqiren/engine/KnowledgeMatch.h"

#include "kefujiqiren/engine/KnowledgeIndex.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/loop/Loop.h"
#include "platform/text/Chars.h"

#include <memory>

namespace qzn::engine {

namespace {

// Kept between searches so later syncs can patch rather than reload; dropKnowledgeIndex resets it.
std::unique_ptr<KnowledgeIndex> g_index;

// Escapes "%", "_" and "\" with "\" so each matches itself under ESCAPE '\'; "5%" becomes "%5\%%".
std::string likePattern(std::string_view text) {
    std::string p = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            p += '\\';
        p += c;
    }
    return p + "%";
}

std::string noKey(std::int16_t& found) {
    found = 0;
    return std::string(kReplyNoKey);
}

// Unlike noKey, this reseeds the random generator before setting found to 0.
std::string notFound(std::int16_t& found) {
    reseedRandomFromClock();
    found = 0;
    return std::string(kReplyNotFound);
}

} // namespace

std::vector<std::string> searchKeyChars(std::string_view message) {
    std::u32string key = qzn::text::toU32(safeText(message));
    // The hard-coded 15 and 10 add up to kKeyMaxChars. A 30-character key keeps characters 1–15
    // and 21–30.
    if (key.size() > static_cast<std::size_t>(kKeyMaxChars))
        key = key.substr(0, 15) + key.substr(key.size() - 10);
    std::vector<std::string> chars;
    chars.reserve(key.size());
    for (char32_t c : key)
        chars.push_back(qzn::text::fromChar(c));
    return chars;
}

std::string searchKey(std::string_view message) {
    std::string key;
    for (const auto& c : searchKeyChars(message))
        key += c;
    return key;
}

KnowledgeQuestion buildKnowledgeQuestion(const std::vector<std::string>& keyChars, int pass, int i,
                                         bool approvedOnly) {
    KnowledgeQuestion q;
    const int n = static_cast<int>(keyChars.size());
    std::vector<std::string> needles;
    // Pass 1 asks only for the tail Ti, from character i to the end. For key "abc" and i = 2 that
    // is "bc".
    if (pass == 1) {
        std::string tail;
        for (int j = i - 1; j < n; ++j)
            tail += keyChars[static_cast<std::size_t>(j)];
        needles.push_back(tail);
    } else {
        // Pass 2 asks for C1..Ci plus Cn; when i == n, Cn is already among them. For "abc" and i =
        // 1 the needles are "a" and "c".
        for (int j = 0; j < i; ++j)
            needles.push_back(keyChars[static_cast<std::size_t>(j)]);
        if (i < n)
            needles.push_back(keyChars[static_cast<std::size_t>(n - 1)]);
    }
    std::string cond;
    for (const auto& needle : needles) {
        if (!cond.empty())
            cond += " OR ";
        cond += "keywords LIKE ? ESCAPE '\\' OR Question LIKE ? ESCAPE '\\'";
        // Each needle fills the two placeholders of its line, keywords first and then Question, so
        // the order of the parameters must follow the order of the needles.
        q.params.emplace_back(likePattern(needle));
        q.params.emplace_back(likePattern(needle));
    }
    q.where = "(" + cond + ")";
    // This is appended outside the parentheses so it limits every alternative of the OR.
    if (approvedOnly)
        q.where += " AND passed = 1";
    return q;
}

std::string findAnswer(std::string_view text, std::int16_t& found) {
    try {
        std::vector<std::string> key = searchKeyChars(text);
        if (key.empty())
            return noKey(found);
        // The key is folded here because the index compares it against folded keywords and
        // Question.
        for (auto& c : key)
            c = foldAscii(c);
        const int n = static_cast<int>(key.size());
        const bool approvedOnly = memory().settings.approvedOnly == 1;
        const std::string path = qzn::db::dataSourcePath(memory().connString);
        if (!g_index)
            g_index = std::make_unique<KnowledgeIndex>();
        for (int pass = 1; pass <= 2; ++pass) {
            for (int i = 1; i <= n; ++i) {
                // The pauses let other handlers run, which may change the knowledge base meanwhile.
                if (!g_index->sync(path))
                    return noKey(found);
                // A failed sync gives the no-key reply rather than searching stale data.
                int pos = g_index->firstMatch(key, pass, i, approvedOnly);
                if (pos >= 0) {
                    const auto& answer = g_index->entry(pos).answer;
                    // A matching entry with a Null Answer ends the search with the no-key reply;
                    // no later question is tried.
                    if (!answer)
                        return noKey(found);
                    found = -1;
                    return *answer;
                }
                qzn::loop::waitPumping(kMatchPauseMs);
            }
        }
        return notFound(found);
    } catch (...) {
        return noKey(found);
    }
}

// Leaves case to the database's LIKE instead of folding the key. ORDER BY id LIMIT 1 yields the
// lowest-id entry, as firstMatch does.
std::string findAnswerByQueries(std::string_view text, std::int16_t& found) {
    try {
        std::vector<std::string> key = searchKeyChars(text);
        if (key.empty())
            return noKey(found);
        const int n = static_cast<int>(key.size());
        const bool approvedOnly = memory().settings.approvedOnly == 1;
        auto db = qzn::db::Database::openConnection(memory().connString);
        if (!db)
            return noKey(found);
        for (int pass = 1; pass <= 2; ++pass) {
            for (int i = 1; i <= n; ++i) {
                KnowledgeQuestion q = buildKnowledgeQuestion(key, pass, i, approvedOnly);
                auto rs = db->query(
                    "SELECT id, Answer FROM qzn_qst WHERE " + q.where + " ORDER BY id LIMIT 1", q.params);
                if (!rs)
                    return noKey(found);
                if (rs->recordCount() == 1) {
                    const auto& answer = rs->field("Answer");
                    if (answer.isNull())
                        return noKey(found);
                    found = -1;
                    return answer.toText();
                }
                qzn::loop::waitPumping(kMatchPauseMs);
            }
        }
        return notFound(found);
    } catch (...) {
        return noKey(found);
    }
}

std::optional<std::vector<KnowledgeHit>> askKnowledge(const std::vector<std::string>& keyChars, int pass,
                                                      int i, bool approvedOnly, std::size_t limit) {
    // Folds a copy, so the caller's keyChars stay as searchKeyChars gave them.
    std::vector<std::string> key = keyChars;
    for (auto& c : key)
        c = foldAscii(c);
    if (!g_index)
        g_index = std::make_unique<KnowledgeIndex>();
    if (!g_index->sync(qzn::db::dataSourcePath(memory().connString)))
        return std::nullopt;
    std::vector<KnowledgeHit> hits;
    for (int pos : g_index->matches(key, pass, i, approvedOnly, limit))
        hits.push_back({g_index->entry(pos).id, g_index->entry(pos).answer});
    return hits;
}

// Syncs first so the lists are built on current data, and only for the approvedOnly setting in
// force; exceptions give false.
bool prepareKnowledgeIndex() {
    try {
        if (!g_index)
            g_index = std::make_unique<KnowledgeIndex>();
        if (!g_index->sync(qzn::db::dataSourcePath(memory().connString)))
            return false;
        g_index->buildLists(memory().settings.approvedOnly == 1);
        return true;
    } catch (...) {
        return false;
    }
}

const KnowledgeIndex* knowledgeIndex() {
    return g_index.get();
}

void dropKnowledgeIndex() {
    g_index.reset();
}

} // namespace qzn::engine
