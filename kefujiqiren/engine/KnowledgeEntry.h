#pragma once
// Adding one knowledge entry as the keyword dialog does: approved at once, refused when an
// entry with the same keywords exists, and reported to the maker's server afterwards.

#include <string>
#include <string_view>

namespace qzn::engine {

enum class AddEntryResult {
    Added,     // a new row of qzn_qst, passed = 1
    Duplicate, // an entry with these keywords exists; nothing stored
    Failed,    // the database could not be opened or written; nothing stored
};

struct AddEntryOutcome {
    AddEntryResult result = AddEntryResult::Failed;
    std::string keyword, question, answer; // the cleaned values (safeText), as stored
    std::string error;                     // Failed: the cause, in Chinese
};

// Cleans the three texts with safeText and adds the entry unless its keywords already exist.
// Keywords compare as the knowledge base is matched: ASCII letters case-insensitively, every
// other character exactly. The test and the insert are one transaction. Uses memory().connString.
AddEntryOutcome addKnowledgeEntry(std::string_view keyword, std::string_view question,
                                  std::string_view answer);

// The report of a new entry to the maker's server: "/qzn/addKeyWords.asp?keyWords=..&Question=..
// &Answer=..&CURmyKfName=.." with every value percent-encoded from its GBK bytes; empty when the
// maker's server is not set.
std::string keyWordsUploadUrl(std::string_view keyword, std::string_view question, std::string_view answer,
                              std::string_view sellerAccount);

} // namespace qzn::engine
