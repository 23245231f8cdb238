#pragma once
// The phrase table of the phrase page: the stock phrases of qzn_always as the HTML that CreateTB
// writes into the page element showAlways, and the categories of the picker.
//
// A phrase's text and category come from the seller's database and may hold any characters: they
// are escaped where they enter the HTML, so the page shows them as written and runs nothing of
// them; the editor's textarea still holds the exact stored text, which the page's copyTxt pastes.

#include "platform/db/Database.h"
#include "platform/html/Page.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QWebEnginePage;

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

// The phrases of one build, newest first: the ids the query found, the rows read when they are
// shown, so a build costs one pass over the ids however many phrases there are.
class PhraseList {
public:
    // The phrases for the category and the search text; nullopt when the database cannot be
    // read, a phrase's ASW is Null or there are more rows than a 16-bit count holds. Apostrophes
    // are removed from the search text; "%" and "_" in it keep their LIKE meaning.
    static std::optional<PhraseList> query(db::Database& db, const std::string& aType,
                                           const std::string& searchKeyStr);

    int size() const { return static_cast<int>(m_ids.size()); }

    // A phrase and its number in the table, counting from 1.
    struct Numbered {
        int n = 0;
        PhraseRow row;
    };
    // Rows [from, to) of the build as the database holds them now (trimmed); a phrase deleted or
    // emptied since the query is left out, the others keep their numbers. At most
    // PhraseTableFeed::kMaxBlock rows at a time; nullopt when the database cannot be read.
    std::optional<std::vector<Numbered>> rows(db::Database& db, int from, int to) const;

private:
    std::vector<std::int64_t> m_ids;
};

// The phrases for the category and the search text on connString, all rows trimmed; nullopt as
// PhraseList::query gives it.
std::optional<std::vector<PhraseRow>> queryPhrases(const std::string& aType, const std::string& searchKeyStr);

// The opening rows of the table with the count.
std::string phraseTableHead(int count);
// One phrase's row; n is its number in the table, counting from 1.
void appendPhraseRow(std::string& html, const PhraseRow& row, int n);
inline constexpr const char* kPhraseTableEnd = "</table>";
// The whole table: the opening rows, one row per phrase, the closing tag.
std::string phraseTableHtml(const std::vector<PhraseRow>& rows);

// The table as a live page shows it. A build writes the opening rows and the first rows; the
// page asks for the rows further down in blocks as the seller scrolls near its end (through the
// web channel object "phraseRows"), so a key release in the search box costs about the same for
// ten phrases as for ten thousand. Each row's HTML is the same as in phraseTableHtml.
class PhraseTableFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRows = 15;  // what the main window's page shows at once
    static constexpr int kMaxBlock = 2000; // the most rows one answer carries

    // Lets the page ask for rows; before the page loads, since the channel's script goes into
    // each new document.
    void attach(QWebEnginePage* page);

    // Queries and writes the table into showAlways: into a live page its first rows through the
    // page's function showPhraseTable, into another page the whole table. False (the page and the
    // rows it may ask for left as they were) on any failure.
    bool write(html::Page& page, const std::string& aType, const std::string& searchKeyStr);

    // The build the page shows last, counted from 1 (0 before the first).
    int generation() const { return m_generation; }
    // The HTML of rows [from, from + count) of build `generation`, as many as there are; empty
    // for any other build, so rows of an older table never join a newer one.
    Q_INVOKABLE QString rows(int generation, int from, int count);

private:
    // The connection of connString, kept between builds so its cache of the table's pages stays
    // (opening cold costs more than the query); opened again when connString or the file changes.
    db::Database* database();

    std::optional<PhraseList> m_list;
    int m_generation = 0;
    std::optional<db::Database> m_db;
    std::string m_dbConn;
    std::uint64_t m_dbFile[2] = {0, 0}; // device and inode
};

// The categories of the phrases in the order of their newest phrase, each once (case counts);
// nullopt when the database cannot be read.
std::optional<std::vector<std::string>> phraseCategories();

} // namespace qzn::mainwindow
