#pragma once
// An in-memory index of qzn_qst that answers the containment questions of the matching with
// exactly the database's answers. It follows the file: it reloads when the file is replaced or
// when its data changes (SQLite's data version, seen from the index's own connection).

#include "platform/db/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qzn::engine {

// ASCII letters lower-cased; every other byte unchanged (the LIKE collation of the matching).
std::string foldAscii(std::string_view s);

class KnowledgeIndex {
public:
    struct Entry {
        std::int64_t id = 0;
        std::optional<std::string> answer; // nullopt for Null
    };

    // Brings the index in step with the database file at path.
    qzn::db::Status sync(const std::string& path);

    // The position (entries are in id order) of the first entry that the question returns,
    // or -1. keyChars are the key's characters, folded; pass 1 or 2, i from 1 to n.
    int firstMatch(const std::vector<std::string>& keyChars, int pass, int i, bool approvedOnly);
    // The positions of the first limit entries (in id order) that the question returns.
    std::vector<int> matches(const std::vector<std::string>& keyChars, int pass, int i, bool approvedOnly,
                             std::size_t limit);
    const Entry& entry(int pos) const { return m_entries[static_cast<std::size_t>(pos)]; }
    std::size_t size() const { return m_entries.size(); }

private:
    using List = std::vector<std::int32_t>; // entry positions, ascending
    struct Postings {
        bool built = false;
        std::unordered_map<std::uint32_t, List> chars;
        std::unordered_map<std::uint64_t, List> pairs;
        std::unordered_map<std::uint64_t, List> triples; // three neighbouring characters
    };

    qzn::db::Status reload();
    Postings& postings(bool approvedOnly);
    bool contains(std::int32_t pos, std::string_view needle) const;

    std::optional<qzn::db::Database> m_db;
    std::string m_path;
    std::uint64_t m_dev = 0, m_ino = 0;
    std::int64_t m_stamp = 0;
    bool m_loaded = false;

    std::vector<Entry> m_entries;
    std::vector<std::optional<std::string>> m_keywords; // folded; nullopt for Null
    std::vector<std::optional<std::string>> m_question;
    std::vector<bool> m_approved;
    Postings m_all, m_approvedOnly;
};

} // namespace qzn::engine
