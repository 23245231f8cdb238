#pragma once
// Knowledge-base matching: the reply to a buyer's message from the table qzn_qst.
//
// The search key is the message through safeText, shortened to its first 15 and last 10
// characters when longer than 25. With T1..Tn the ever shorter tails of the key and C1..Cn its
// characters, pass 1 asks, for i = 1..n, for an entry whose keywords or Question contains one of
// T1..Ti; pass 2 for one that contains one of T1..Tn or C1..Ci. The first question that returns an
// entry gives the Answer of its entry with the lowest id. After each unsuccessful question the
// search pauses 100 ms while pumping the loop.
//
// Containment follows the original database's LIKE: the message's characters match as
// themselves ("%", "_" and "[" included), ASCII letters case-insensitively, every other character
// exactly; a Null column contains nothing.

#include "platform/db/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::engine {

class KnowledgeIndex;

inline constexpr std::string_view kReplyNoKey = "不是吧？";     // empty key, or an error
inline constexpr std::string_view kReplyNotFound = "不是???吧"; // nothing matched
inline constexpr int kKeyMaxChars = 25;
inline constexpr int kMatchPauseMs = 100;

// The characters (code points, each as UTF-8 text) of the search key of a message.
std::vector<std::string> searchKeyChars(std::string_view message);
std::string searchKey(std::string_view message);

// One containment question on qzn_qst: pass 1 or 2, i from 1 to n.
// Because a column that contains Tj also contains every later tail, pass 1's question i holds
// exactly when Ti is contained, and pass 2's when one of C1..Ci or Cn is; the condition is
// built in that reduced form. Its LIKE patterns escape "%", "_" and "\" with "\".
struct KnowledgeQuestion {
    std::string where; // condition for a WHERE clause, "passed = 1" included when approvedOnly
    std::vector<qzn::db::Value> params;
};
KnowledgeQuestion buildKnowledgeQuestion(const std::vector<std::string>& keyChars, int pass, int i,
                                         bool approvedOnly);

// The reply to a message, with found = -1 when it is an Answer of the knowledge base and 0 when
// it is one of the two fixed replies. Uses memory().connString and the approvedOnly setting;
// a search that finds nothing reseeds the random generator from the clock.
std::string findAnswer(std::string_view text, std::int16_t& found);

// The same answers computed with one database query per question (for comparison).
std::string findAnswerByQueries(std::string_view text, std::int16_t& found);

// One entry a question returned: its id and Answer (nullopt for Null).
struct KnowledgeHit {
    std::int64_t id = 0;
    std::optional<std::string> answer;
};
// The first limit entries (in id order) that one question of the matching returns, from the same
// in-memory index as findAnswer; keyChars as searchKeyChars gives them. nullopt when the
// database cannot be read.
std::optional<std::vector<KnowledgeHit>> askKnowledge(const std::vector<std::string>& keyChars, int pass,
                                                      int i, bool approvedOnly, std::size_t limit);

// Loads the knowledge index kept between searches and builds its lists for the approvedOnly
// setting, so that the first buyer's question costs what a later one does: called when the robot
// starts working. False when the database cannot be read (the first question tries again).
bool prepareKnowledgeIndex();
// The index kept between searches, null before the first search or preparation.
const KnowledgeIndex* knowledgeIndex();

// Forgets the knowledge index kept between searches (tests; it is refreshed by itself when the
// database changes).
void dropKnowledgeIndex();

} // namespace qzn::engine
