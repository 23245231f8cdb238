#pragma once
// An in-memory index of qzn_qst that answers the containment questions of the matching with
// exactly the database's answers. It follows the file: it reloads when the file is replaced and
// catches up when its data changes (SQLite's data version, seen from the index's own connection).
//
// Catching up costs what changed, not the size of the table: the file carries a change journal,
// the table qzn_qst_log that triggers on qzn_qst fill with the ids of the rows every insert,
// update and delete touched, whichever program wrote them. The index installs it on the first
// load, reads the ids written since it last looked, and patches just those entries; it loads
// the whole table again when the journal cannot tell (the schema changed, rows of the journal
// went missing, too many rows changed, or the file cannot take the journal).

#include "platform/db/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qzn::engine {

// ASCII letters lower-cased; every other byte unchanged (the LIKE collation of the matching).
std::string foldAscii(std::string_view s);

// The change journal of qzn_qst: its table and the statements that install it.
inline constexpr std::string_view kKnowledgeJournal = "qzn_qst_log";
// How many journal rows the triggers keep at least; a reader further behind loads the whole table.
inline constexpr int kKnowledgeJournalKeep = 10000;
std::string knowledgeJournalSql();

class KnowledgeIndex {
public:
    struct Entry {
        std::int64_t id = 0;
        std::optional<std::string> answer; // nullopt for Null
    };
    // What the last sync did.
    enum class SyncKind { Unchanged, Patched, Loaded };

    // Brings the index in step with the database file at path.
    qzn::db::Status sync(const std::string& path);
    SyncKind lastSync() const { return m_lastSync; }

    // The positions of entries are in id order. firstMatch gives the position of the first entry
    // that the question returns, or -1. keyChars are the key's characters, folded; pass 1 or 2,
    // i from 1 to n.
    int firstMatch(const std::vector<std::string>& keyChars, int pass, int i, bool approvedOnly);
    // The positions of the first limit entries (in id order) that the question returns.
    std::vector<int> matches(const std::vector<std::string>& keyChars, int pass, int i, bool approvedOnly,
                             std::size_t limit);
    const Entry& entry(int pos) const { return m_entries[static_cast<std::size_t>(pos)]; }
    // Builds the lists the questions use (with approvedOnly: of the approved entries only), which
    // the first question would otherwise build; whether they are built.
    void buildLists(bool approvedOnly) { postings(approvedOnly); }
    bool listsBuilt(bool approvedOnly) const { return (approvedOnly ? m_approvedOnly : m_all).built; }
    // The number of entries.
    std::size_t size() const { return m_entries.size() - m_holes; }

private:
    using List = std::vector<std::int32_t>; // entry positions, ascending
    struct Postings {
        bool built = false;
        std::unordered_map<std::uint32_t, List> chars;
        std::unordered_map<std::uint64_t, List> pairs;
        std::unordered_map<std::uint64_t, List> triples; // three neighbouring characters
    };
    // The distinct characters, pairs and triples of an entry's keywords and Question.
    struct Keys {
        std::vector<std::uint32_t> chars;
        std::vector<std::uint64_t> pairs, triples;
    };
    struct Content {
        std::optional<std::string> keywords, question; // folded
        bool approved = false;
        bool operator==(const Content&) const = default;
    };

    qzn::db::Status reload();
    // Applies the journal's rows since the last one applied; false when a load must do it.
    bool catchUp();
    // Makes the entry of id what the row's keywords, Question, Answer, passed (cols) say, or
    // removes it (cols null); false when that would move other entries.
    bool patch(std::int64_t id, const qzn::db::Value* cols);
    // Gives the entry at pos those columns, patching the built lists.
    void set(std::size_t pos, const qzn::db::Value* cols);
    bool installJournal();
    Postings& postings(bool approvedOnly);
    void keysOf(std::size_t pos, Keys& keys) const;
    void index(std::int32_t pos, bool add);
    bool contains(std::int32_t pos, std::string_view needle) const;

    std::optional<qzn::db::Database> m_db;
    std::string m_path;
    std::uint64_t m_dev = 0, m_ino = 0;
    std::int64_t m_stamp = 0;
    bool m_loaded = false;
    SyncKind m_lastSync = SyncKind::Unchanged;
    bool m_journal = false; // the file has the journal; m_seq is its last row applied
    std::int64_t m_seq = 0;
    std::int64_t m_schema = 0; // the schema version the index was loaded under

    // Positions hold entries in id order; a deleted entry leaves a hole (m_live false) that
    // no list names, until the next load.
    std::vector<Entry> m_entries;
    std::vector<Content> m_content;
    std::vector<bool> m_live;
    std::size_t m_holes = 0;
    Postings m_all, m_approvedOnly;
};

} // namespace qzn::engine
