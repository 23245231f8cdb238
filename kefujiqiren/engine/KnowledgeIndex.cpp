/*
 * Keeps an in-memory search index of qzn_qst and the matching that uses it. sync reopens the file
 * when it has been replaced. It then keeps the index, patches it from a trigger-fed journal table,
 * or reloads it. Entries sit at positions in id order, with folded keywords and question. Deleted
 * rows leave holes, so positions stay stable until the next load. Posting lists of characters,
 * pairs and triples are built lazily, one set for all entries and one for approved entries only.
 * matches reads them to return positions, so sync must have loaded the index first.
 */
#include "kefujiqiren/engine/KnowledgeIndex.h"

#include "platform/text/Chars.h"

#include <algorithm>
#include <sys/stat.h>
#include <unordered_set>

namespace qzn::engine {

namespace {

std::uint64_t pairKey(char32_t a, char32_t b) {
    // For example, ('a', 'b') gives 97 << 32 | 98.
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

// Code points take 21 bits: three fit one key.
std::uint64_t tripleKey(char32_t a, char32_t b, char32_t c) {
    return (static_cast<std::uint64_t>(a) << 42) | (static_cast<std::uint64_t>(b) << 21) | c;
}

void foldAsciiInPlace(std::string& s) {
    // Only A–Z change, each by adding 32, e.g. 'A' (65) becomes 'a' (97); every other byte stays
    // as it is.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
}

char32_t firstChar(std::string_view s) {
    std::u32string u = qzn::text::toU32(s);
    // Empty text gives 0.
    return u.empty() ? 0 : u[0];
}

} // namespace

std::string foldAscii(std::string_view s) {
    std::string out(s);
    foldAsciiInPlace(out);
    return out;
}

std::string knowledgeJournalSql() {
    // The table is kKnowledgeJournal; it keeps at least its last kKnowledgeJournalKeep rows, trimmed
    // every thousandth row so that a batch of writes pays little for it.
    std::string sql =
        R"(CREATE TABLE IF NOT EXISTS qzn_qst_log (seq INTEGER PRIMARY KEY AUTOINCREMENT, qid INTEGER);
CREATE TRIGGER IF NOT EXISTS qzn_qst_log_insert AFTER INSERT ON qzn_qst
BEGIN INSERT INTO qzn_qst_log (qid) VALUES (NEW.id); END;
CREATE TRIGGER IF NOT EXISTS qzn_qst_log_update AFTER UPDATE ON qzn_qst
BEGIN INSERT INTO qzn_qst_log (qid) VALUES (OLD.id); END;
CREATE TRIGGER IF NOT EXISTS qzn_qst_log_move AFTER UPDATE OF id ON qzn_qst WHEN NEW.id IS NOT OLD.id
BEGIN INSERT INTO qzn_qst_log (qid) VALUES (NEW.id); END;
CREATE TRIGGER IF NOT EXISTS qzn_qst_log_delete AFTER DELETE ON qzn_qst
BEGIN INSERT INTO qzn_qst_log (qid) VALUES (OLD.id); END;
CREATE TRIGGER IF NOT EXISTS qzn_qst_log_keep AFTER INSERT ON qzn_qst_log WHEN NEW.seq % 1000 = 0
BEGIN DELETE FROM qzn_qst_log WHERE seq <= NEW.seq - KEEP; END;
)";
    // With a keep of K, the row with seq 3000 deletes every row up to 3000 − K.
    sql.replace(sql.find("KEEP"), 4, std::to_string(kKnowledgeJournalKeep));
    return sql;
}

namespace {

// A read transaction: what is read inside it is one snapshot of the file.
class ReadSnapshot {
public:
    // A failed BEGIN leaves ok false, and the destructor then rolls nothing back.
    explicit ReadSnapshot(qzn::db::Database& db) : m_db(db), m_ok(db.execute("BEGIN").ok()) {}
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    ~ReadSnapshot() {
        // Only reads happen inside the snapshot, so the rollback discards nothing.
        if (m_ok && m_db.inTransaction())
            m_db.rollback();
    }
    bool ok() const { return m_ok; }

private:
    qzn::db::Database& m_db;
    bool m_ok;
};

std::optional<std::int64_t> schemaVersion(qzn::db::Database& db) {
    // SQLite raises this number on each schema change, so a different value makes catchUp give up
    // in favour of a load.
    auto rs = db.query("PRAGMA schema_version");
    if (!rs || rs->recordCount() != 1)
        return std::nullopt;
    return rs->field(0).toInteger();
}

// The last journal row ever written (0 before the first).
std::optional<std::int64_t> journalTop(qzn::db::Database& db) {
    // The sqlite_sequence row of an AUTOINCREMENT table keeps the largest seq ever used, even
    // after trims, so it counts writes rather than rows.
    auto rs = db.query("SELECT seq FROM sqlite_sequence WHERE name = ?", {std::string(kKnowledgeJournal)});
    if (!rs)
        return std::nullopt;
    return rs->recordCount() == 0 ? 0 : rs->field(0).toInteger();
}

template <class Map, class Key> void editList(Map& map, Key key, std::int32_t pos, bool add) {
    // Lists stay sorted: an add inserts at the lower bound. A removal erases one equal entry and
    // drops the key once its list is empty, so a missing key always means no entry has it, which
    // matches() relies on to stop early.
    if (add) {
        auto& list = map[key];
        list.insert(std::lower_bound(list.begin(), list.end(), pos), pos);
        return;
    }
    auto it = map.find(key);
    if (it == map.end())
        return;
    auto& list = it->second;
    auto at = std::lower_bound(list.begin(), list.end(), pos);
    if (at != list.end() && *at == pos)
        list.erase(at);
    if (list.empty())
        map.erase(it);
}

} // namespace

qzn::db::Status KnowledgeIndex::sync(const std::string& path) {
    struct stat st {};
    // A missing path or a file that is not regular drops the connection and the load, so the next
    // good sync loads afresh.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_db.reset();
        m_loaded = false;
        return qzn::db::Status::failure("the database file does not exist: " + path);
    }
    // The same path with a different device or inode means the file was replaced; the old
    // connection would keep reading the old file.
    if (!m_db || path != m_path || st.st_dev != m_dev || st.st_ino != m_ino) {
        m_db.reset();
        m_loaded = false;
        auto db = qzn::db::Database::open(path);
        if (!db)
            return db.status();
        m_db.emplace(std::move(*db));
        m_path = path;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    }
    auto stamp = m_db->changeStamp();
    if (!stamp) {
        m_db.reset();
        m_loaded = false;
        return stamp.status();
    }
    m_lastSync = SyncKind::Unchanged;
    // An unchanged stamp after a load keeps everything and reports Unchanged.
    if (m_loaded && *stamp == m_stamp)
        return {};
    m_stamp = *stamp;
    // Patching needs a load and an installed journal; otherwise, or when catchUp refuses, the
    // whole table is read again.
    if (m_loaded && m_journal && catchUp()) {
        m_lastSync = SyncKind::Patched;
        return {};
    }
    m_lastSync = SyncKind::Loaded;
    return reload();
}

bool KnowledgeIndex::installJournal() {
    auto present = m_db->query("SELECT count(*) FROM sqlite_master WHERE name IN ('qzn_qst_log', "
                               "'qzn_qst_log_insert', 'qzn_qst_log_update', 'qzn_qst_log_delete', "
                               "'qzn_qst_log_move', 'qzn_qst_log_keep')");
    if (!present)
        return false;
    // All six journal objects present means there is nothing to install.
    if (present->field(0).toInteger() == 6)
        return true;
    // A search never waits for another program's write to install it: it tries at the next load.
    auto wait = m_db->query("PRAGMA busy_timeout");
    const std::int64_t waitMs = wait && wait->recordCount() == 1 ? wait->field(0).toInteger() : 0;
    // With no busy wait, BEGIN IMMEDIATE fails at once while another connection holds the write
    // lock. The previous timeout is put back afterwards, e.g. 5000 ms stays 5000 ms.
    m_db->query("PRAGMA busy_timeout = 0");
    bool ok = m_db->executeScript("BEGIN IMMEDIATE;\n" + knowledgeJournalSql() + "COMMIT;\n").ok();
    if (!ok && m_db->inTransaction())
        m_db->rollback();
    m_db->query("PRAGMA busy_timeout = " + std::to_string(waitMs));
    return ok;
}

qzn::db::Status KnowledgeIndex::reload() {
    m_loaded = false;
    m_entries.clear();
    m_content.clear();
    m_live.clear();
    m_holes = 0;
    // The postings are reset to unbuilt, so the set() calls below index nothing; postings() builds
    // the lists on the first search.
    m_all = Postings{};
    m_approvedOnly = Postings{};
    // The journal is installed and committed before the snapshot begins. journalTop is then read
    // in the same snapshot as the rows, so m_seq matches what was loaded, and later writes appear
    // as journal rows past it.
    m_journal = installJournal();
    ReadSnapshot snapshot(*m_db);
    if (!snapshot.ok())
        return qzn::db::Status::failure("cannot read the knowledge base");
    auto schema = schemaVersion(*m_db);
    auto top = m_journal ? journalTop(*m_db) : std::optional<std::int64_t>(0);
    if (!schema || !top)
        return qzn::db::Status::failure("cannot read the knowledge base's schema");
    // In pages of rows: one small snapshot of rows at a time is cheaper to hold than the table.
    constexpr int kPage = 4096;
    // Each page starts after the last id read. For example, 10000 rows come in pages of 4096, 4096
    // and 1808, and the short page ends the loop; at exactly 8192 rows a third, empty page ends
    // it.
    for (;;) {
        auto rs = m_entries.empty()
                      ? m_db->query(
                            "SELECT id, keywords, Question, Answer, passed FROM qzn_qst ORDER BY id LIMIT ?",
                            {kPage})
                      : m_db->query("SELECT id, keywords, Question, Answer, passed FROM qzn_qst WHERE id > ? "
                                    "ORDER BY id LIMIT ?",
                                    {m_entries.back().id, kPage});
        if (!rs)
            return rs.status();
        for (const auto& row : rs->rows()) {
            // Each row starts as a hole and set() makes it live, which keeps m_holes in step.
            m_entries.push_back({row[0].toInteger(), {}});
            m_content.emplace_back();
            m_live.push_back(false);
            ++m_holes;
            set(m_entries.size() - 1, &row[1]); // the lists are not built yet: nothing to patch
        }
        if (rs->recordCount() < kPage)
            break;
    }
    m_schema = *schema;
    m_seq = *top;
    m_loaded = true;
    return {};
}

// cols points at the keywords column, so cols[2] is the answer and cols[3] is passed.
void KnowledgeIndex::set(std::size_t pos, const qzn::db::Value* cols) {
    auto text = [](const qzn::db::Value& v) -> std::optional<std::string> {
        if (v.isNull())
            return std::nullopt;
        return v.toText();
    };
    auto folded = [&](const qzn::db::Value& v) {
        auto t = text(v);
        if (t)
            foldAsciiInPlace(*t);
        return t;
    };
    // The answer is kept as read and is not folded; only the keywords and question are matched.
    m_entries[pos].answer = text(cols[2]);
    Content now{folded(cols[0]), folded(cols[1])};
    // "passed = 1" holds for the number 1 only (text that is no number stays text).
    now.approved = (cols[3].isInteger() || cols[3].isReal()) && cols[3].toReal() == 1.0;
    if (m_live[pos]) {
        if (now == m_content[pos])
            return; // only the answer changed
        // The old keys are removed while m_content still holds the old texts, since index() reads
        // them from there.
        index(static_cast<std::int32_t>(pos), false);
    } else {
        m_live[pos] = true;
        --m_holes;
    }
    m_content[pos] = std::move(now);
    index(static_cast<std::int32_t>(pos), true);
}

bool KnowledgeIndex::catchUp() {
    ReadSnapshot snapshot(*m_db);
    if (!snapshot.ok())
        return false;
    auto schema = schemaVersion(*m_db);
    auto top = journalTop(*m_db);
    // Returning false makes sync load the whole table. That happens when the schema has changed or
    // the journal's top has fallen below what was applied.
    if (!schema || !top || *schema != m_schema || *top < m_seq)
        return false;
    if (*top == m_seq)
        return true; // another table changed
    // Past this many rows a load costs less than the patches.
    const std::int64_t most = std::max<std::int64_t>(256, static_cast<std::int64_t>(size() / 100));
    if (*top - m_seq > most)
        return false;
    auto rs = m_db->query("SELECT l.seq, l.qid, q.id, q.keywords, q.Question, q.Answer, q.passed FROM " +
                              std::string(kKnowledgeJournal) +
                              " l LEFT JOIN qzn_qst q ON q.id = l.qid WHERE l.seq > ? ORDER BY l.seq",
                          {m_seq});
    if (!rs)
        return false;
    // Every row since the last one applied must be there (nobody cleared the journal).
    const auto& rows = rs->rows();
    // A journal trimmed past m_seq, or cleared, returns fewer rows, and a load follows.
    if (static_cast<std::int64_t>(rows.size()) != *top - m_seq)
        return false;
    std::unordered_set<std::int64_t> done;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // Seqs must run on without a gap from m_seq + 1, and each qid must be an integer.
        if (row[0].toInteger() != m_seq + 1 + static_cast<std::int64_t>(r) || !row[1].isInteger())
            return false;
        // The row as it stands now: later journal rows of the same id add nothing.
        if (!done.insert(row[1].toInteger()).second)
            continue;
        // A null q.id means the joined row is gone, which patches the id as a deletion; &row[3]
        // makes cols start at the keywords.
        if (!patch(row[1].toInteger(), row[2].isNull() ? nullptr : &row[3]))
            return false;
    }
    m_seq = *top;
    // Once most positions are holes, a load packs them.
    return m_holes <= 1024 || m_holes <= size();
}

// Finds the id by binary search, since m_entries stays sorted by id.
bool KnowledgeIndex::patch(std::int64_t id, const qzn::db::Value* cols) {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const Entry& e, std::int64_t v) { return e.id < v; });
    if (it == m_entries.end() || it->id != id) {
        if (!cols)
            return true;
        // A new id below another would move the positions after it.
        if (it != m_entries.end())
            return false;
        m_entries.push_back({id, {}});
        m_content.emplace_back();
        m_live.push_back(false);
        ++m_holes;
        it = m_entries.end() - 1;
    }
    const auto pos = static_cast<std::size_t>(it - m_entries.begin());
    if (!cols) {
        // A deleted entry keeps its position as an empty hole, so every other position in the
        // lists stays valid.
        if (m_live[pos]) {
            index(static_cast<std::int32_t>(pos), false);
            m_live[pos] = false;
            ++m_holes;
            m_content[pos] = {};
            m_entries[pos].answer.reset();
        }
        return true;
    }
    set(pos, cols);
    return true;
}

// For example, "abc" gives the characters a, b and c, the pairs ab and bc, and the triple abc;
// each set is sorted and has no repeats.
void KnowledgeIndex::keysOf(std::size_t pos, Keys& keys) const {
    keys.chars.clear();
    keys.pairs.clear();
    keys.triples.clear();
    const Content& c = m_content[pos];
    // Each column is walked on its own, so no pair or triple spans the end of the keywords and the
    // start of the question.
    for (const auto* col : {&c.keywords, &c.question}) {
        if (!*col)
            continue;
        std::u32string u = qzn::text::toU32(**col);
        for (std::size_t j = 0; j < u.size(); ++j) {
            keys.chars.push_back(u[j]);
            if (j + 1 < u.size())
                keys.pairs.push_back(pairKey(u[j], u[j + 1]));
            if (j + 2 < u.size())
                keys.triples.push_back(tripleKey(u[j], u[j + 1], u[j + 2]));
        }
    }
    auto distinct = [](auto& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    distinct(keys.chars);
    distinct(keys.pairs);
    distinct(keys.triples);
}

void KnowledgeIndex::index(std::int32_t pos, bool add) {
    // Nothing is done until a search has built at least one set of lists.
    if (!m_all.built && !m_approvedOnly.built)
        return;
    Keys keys;
    keysOf(static_cast<std::size_t>(pos), keys);
    const bool approved = m_content[static_cast<std::size_t>(pos)].approved;
    for (Postings* p : {&m_all, &m_approvedOnly}) {
        // The approved-only lists take or lose the entry only when its current content is
        // approved.
        if (!p->built || (p == &m_approvedOnly && !approved))
            continue;
        for (auto c : keys.chars)
            editList(p->chars, c, pos, add);
        for (auto c : keys.pairs)
            editList(p->pairs, c, pos, add);
        for (auto c : keys.triples)
            editList(p->triples, c, pos, add);
    }
}

KnowledgeIndex::Postings& KnowledgeIndex::postings(bool approvedOnly) {
    Postings& p = approvedOnly ? m_approvedOnly : m_all;
    // Positions are visited in ascending order, so each list comes out sorted without a sort.
    if (p.built)
        return p;
    Keys keys;
    for (std::size_t pos = 0; pos < m_entries.size(); ++pos) {
        if (!m_live[pos] || (approvedOnly && !m_content[pos].approved))
            continue;
        keysOf(pos, keys);
        const auto at = static_cast<std::int32_t>(pos);
        for (auto c : keys.chars)
            p.chars[c].push_back(at);
        for (auto c : keys.pairs)
            p.pairs[c].push_back(at);
        for (auto c : keys.triples)
            p.triples[c].push_back(at);
    }
    p.built = true;
    return p;
}

bool KnowledgeIndex::contains(std::int32_t pos, std::string_view needle) const {
    const auto& k = m_content[static_cast<std::size_t>(pos)].keywords;
    const auto& q = m_content[static_cast<std::size_t>(pos)].question;
    // A plain byte search in the stored, folded texts.
    return (k && k->find(needle) != std::string::npos) || (q && q->find(needle) != std::string::npos);
}

int KnowledgeIndex::firstMatch(const std::vector<std::string>& keyChars, int pass, int i, bool approvedOnly) {
    // Returns the first matching position, or -1 when there is none.
    const std::vector<int> found = matches(keyChars, pass, i, approvedOnly, 1);
    return found.empty() ? -1 : found.front();
}

std::vector<int> KnowledgeIndex::matches(const std::vector<std::string>& keyChars, int pass, int i,
                                         bool approvedOnly, std::size_t limit) {
    std::vector<int> out;
    const int n = static_cast<int>(keyChars.size());
    // Nothing is returned when there are no characters, when i lies outside 1..n, or when limit is
    // 0.
    if (n == 0 || i < 1 || i > n || limit == 0)
        return out;
    Postings& p = postings(approvedOnly);
    // The first limit entries of the union of the characters' lists: each list is in id order,
    // so they lie among the first limit of every list.
    auto unionOf = [&](const std::vector<const std::string*>& chars) {
        for (const std::string* ch : chars) {
            auto it = p.chars.find(firstChar(*ch));
            if (it == p.chars.end())
                continue;
            const List& list = it->second;
            out.insert(out.end(), list.begin(),
                       list.begin() + static_cast<std::ptrdiff_t>(std::min(limit, list.size())));
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        if (out.size() > limit)
            out.resize(limit);
        return out;
    };
    // Pass 2 takes the first i characters plus the last one, e.g. with n = 5 and i = 2 it takes
    // characters 1, 2 and 5.
    if (pass == 2) {
        std::vector<const std::string*> chars;
        for (int j = 0; j < i; ++j)
            chars.push_back(&keyChars[static_cast<std::size_t>(j)]);
        chars.push_back(&keyChars[static_cast<std::size_t>(n - 1)]);
        return unionOf(chars);
    }
    // Pass 1: the tail Ti. Candidates come from its rarest pair or triple of neighbouring
    // characters; a tail with a triple that no entry holds is answered at once, also when every
    // pair of it is common ("有没有没有…").
    if (i == n)
        return unionOf({&keyChars[static_cast<std::size_t>(n - 1)]});
    std::string tail;
    const List* rarest = nullptr;
    char32_t prev = 0, prev2 = 0;
    // For example, with the characters a, b, c, d and i = 2, the tail is "bcd". It checks the
    // pairs bc and cd and the triple bcd, and stops empty as soon as one is missing from the
    // lists.
    for (int j = i - 1; j < n; ++j) {
        const std::string& ch = keyChars[static_cast<std::size_t>(j)];
        tail += ch;
        char32_t c = firstChar(ch);
        if (j > i - 1) {
            auto it = p.pairs.find(pairKey(prev, c));
            if (it == p.pairs.end())
                return out;
            if (!rarest || it->second.size() < rarest->size())
                rarest = &it->second;
        }
        if (j > i) {
            auto it = p.triples.find(tripleKey(prev2, prev, c));
            if (it == p.triples.end())
                return out;
            // rarest was already set by the pair seen at j = i, so the dereference has a list.
            if (it->second.size() < rarest->size())
                rarest = &it->second;
        }
        prev2 = prev;
        prev = c;
    }
    // The keys only show neighbouring pieces, so each candidate is checked for the whole tail. An
    // entry holding "bc" and "cd" apart does not contain "bcd".
    for (std::int32_t pos : *rarest) {
        if (contains(pos, tail)) {
            out.push_back(pos);
            if (out.size() == limit)
                break;
        }
    }
    return out;
}

} // namespace qzn::engine
