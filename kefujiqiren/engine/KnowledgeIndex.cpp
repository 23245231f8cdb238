#include "kefujiqiren/engine/KnowledgeIndex.h"

#include "platform/text/Chars.h"

#include <algorithm>
#include <sys/stat.h>

namespace qzn::engine {

namespace {

std::uint64_t pairKey(char32_t a, char32_t b) {
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

// Code points take 21 bits: three fit one key.
std::uint64_t tripleKey(char32_t a, char32_t b, char32_t c) {
    return (static_cast<std::uint64_t>(a) << 42) | (static_cast<std::uint64_t>(b) << 21) | c;
}

char32_t firstChar(std::string_view s) {
    std::u32string u = qzn::text::toU32(s);
    return u.empty() ? 0 : u[0];
}

} // namespace

std::string foldAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

qzn::db::Status KnowledgeIndex::sync(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_db.reset();
        m_loaded = false;
        return qzn::db::Status::failure("the database file does not exist: " + path);
    }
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
    if (m_loaded && *stamp == m_stamp)
        return {};
    m_stamp = *stamp;
    return reload();
}

qzn::db::Status KnowledgeIndex::reload() {
    m_loaded = false;
    m_entries.clear();
    m_keywords.clear();
    m_question.clear();
    m_approved.clear();
    m_all = Postings{};
    m_approvedOnly = Postings{};
    auto rs = m_db->query("SELECT id, keywords, Question, Answer, passed FROM qzn_qst ORDER BY id");
    if (!rs)
        return rs.status();
    auto text = [](const qzn::db::Value& v) -> std::optional<std::string> {
        if (v.isNull())
            return std::nullopt;
        return v.toText();
    };
    for (const auto& row : rs->rows()) {
        m_entries.push_back({row[0].toInteger(), text(row[3])});
        auto k = text(row[1]);
        auto q = text(row[2]);
        m_keywords.push_back(k ? std::optional(foldAscii(*k)) : std::nullopt);
        m_question.push_back(q ? std::optional(foldAscii(*q)) : std::nullopt);
        // "passed = 1" holds for the number 1 only (text that is no number stays text).
        const auto& p = row[4];
        m_approved.push_back((p.isInteger() || p.isReal()) && p.toReal() == 1.0);
    }
    m_loaded = true;
    return {};
}

KnowledgeIndex::Postings& KnowledgeIndex::postings(bool approvedOnly) {
    Postings& p = approvedOnly ? m_approvedOnly : m_all;
    if (p.built)
        return p;
    std::vector<std::uint32_t> chars;
    std::vector<std::uint64_t> pairs;
    std::vector<std::uint64_t> triples;
    for (std::size_t pos = 0; pos < m_entries.size(); ++pos) {
        if (approvedOnly && !m_approved[pos])
            continue;
        chars.clear();
        pairs.clear();
        triples.clear();
        for (const auto* col : {&m_keywords[pos], &m_question[pos]}) {
            if (!*col)
                continue;
            std::u32string u = qzn::text::toU32(**col);
            for (std::size_t j = 0; j < u.size(); ++j) {
                chars.push_back(u[j]);
                if (j + 1 < u.size())
                    pairs.push_back(pairKey(u[j], u[j + 1]));
                if (j + 2 < u.size())
                    triples.push_back(tripleKey(u[j], u[j + 1], u[j + 2]));
            }
        }
        std::sort(chars.begin(), chars.end());
        chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        for (auto c : chars)
            p.chars[c].push_back(static_cast<std::int32_t>(pos));
        for (auto c : pairs)
            p.pairs[c].push_back(static_cast<std::int32_t>(pos));
        std::sort(triples.begin(), triples.end());
        triples.erase(std::unique(triples.begin(), triples.end()), triples.end());
        for (auto c : triples)
            p.triples[c].push_back(static_cast<std::int32_t>(pos));
    }
    p.built = true;
    return p;
}

bool KnowledgeIndex::contains(std::int32_t pos, std::string_view needle) const {
    const auto& k = m_keywords[static_cast<std::size_t>(pos)];
    const auto& q = m_question[static_cast<std::size_t>(pos)];
    return (k && k->find(needle) != std::string::npos) || (q && q->find(needle) != std::string::npos);
}

int KnowledgeIndex::firstMatch(const std::vector<std::string>& keyChars, int pass, int i, bool approvedOnly) {
    const std::vector<int> found = matches(keyChars, pass, i, approvedOnly, 1);
    return found.empty() ? -1 : found.front();
}

std::vector<int> KnowledgeIndex::matches(const std::vector<std::string>& keyChars, int pass, int i,
                                         bool approvedOnly, std::size_t limit) {
    std::vector<int> out;
    const int n = static_cast<int>(keyChars.size());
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
            if (it->second.size() < rarest->size())
                rarest = &it->second;
        }
        prev2 = prev;
        prev = c;
    }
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
