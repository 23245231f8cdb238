#pragma once
// The phrase table of the phrase page: the stock phrases of qzn_always as the HTML that CreateTB
// writes into the page element showAlways, and the categories of the picker.
//
// A phrase's text and category come from the seller's database and may hold any characters: they
// are escaped where they enter the HTML, so the page shows them as written and runs nothing of
// them; the editor's textarea still holds the exact stored text, which the page's copyTxt pastes.

#include "platform/html/Page.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qzn::mainwindow {

inline constexpr const char* kAllCategories = "所有分类";
inline constexpr const char* kChooseCategory = "选择分类";
inline constexpr const char* kSearchPlaceholder = "搜素常用语";
inline constexpr int kPhraseShortChars = 42;

struct PhraseRow {
    std::int64_t id = 0;
    std::string text; // ASW, trimmed
    std::string type; // aType, trimmed; empty for Null
};

// True when the category box means no filter: empty, "选择分类" or "所有分类".
bool isAllCategories(const std::string& aType);

// The phrases for the category and the search text, newest first; nullopt when the database
// cannot be read, a phrase's ASW is Null or there are more rows than a 16-bit count holds.
// Apostrophes are removed from the search text; "%" and "_" in it keep their LIKE meaning.
std::optional<std::vector<PhraseRow>> queryPhrases(const std::string& aType, const std::string& searchKeyStr);

// The whole table: opening rows with the count, one row per phrase, the closing tag.
std::string phraseTableHtml(const std::vector<PhraseRow>& rows);

// Queries and writes the table into showAlways; false (the page left as it was) on any failure.
bool writePhraseTable(html::Page& page, const std::string& aType, const std::string& searchKeyStr);

// The categories of the phrases in the order of their newest phrase, each once (case counts);
// nullopt when the database cannot be read.
std::optional<std::vector<std::string>> phraseCategories();

} // namespace qzn::mainwindow
