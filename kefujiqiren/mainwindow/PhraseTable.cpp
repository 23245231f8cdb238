/*
 * Turns the phrases table qzn_always into the HTML phrase table. PhraseList::query fixes a build
 * as the list of matching ids, newest first, and PhraseList::rows reads any stretch of that list
 * back in one query, numbering each row by its place in the whole list. queryPhrases and
 * phraseTableHtml build the table in one go. PhraseTableFeed::write puts only the head and the
 * first rows into a web page, tagged with a generation number. The page then asks for further
 * stretches through the web channel object phraseRows, which calls rows(). A request made under an
 * older generation gets nothing.
 */
#include "kefujiqiren/mainwindow/PhraseTable.h"

#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/db/Database.h"
#include "platform/html/web/WebPage.h"
#include "platform/text/Chars.h"
#include "platform/text/Html.h"
#include "shared/ModFun.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qzn::mainwindow {

namespace {

// A null value gives empty text; any other value gives its text trimmed.
std::string trimmedOrEmpty(const db::Value& v) {
    return v.isNull() ? std::string() : text::trim(v.toText());
}

} // namespace

// An empty category, the choose-category label and the all-categories label all mean that no
// category filter is applied.
bool isAllCategories(const std::string& aType) {
    return aType.empty() || aType == kChooseCategory || aType == kAllCategories;
}

std::optional<PhraseList> PhraseList::query(db::Database& db, const std::string& aType,
                                            const std::string& searchKeyStr) {
    std::string sql = "select id, ASW is null from qzn_always";
    std::vector<db::Value> params;
    std::string where;
    if (!isAllCategories(aType)) {
        where = "aType = ?";
        params.emplace_back(aType);
    }
    // The key is bound as a parameter, and its single quotes are dropped first: a key of a'b
    // matches %ab%.
    if (!searchKeyStr.empty()) {
        std::string key = searchKeyStr;
        std::erase(key, '\'');
        if (!where.empty())
            where += " and ";
        where += "(ASW like ? or aType like ?)";
        params.emplace_back("%" + key + "%");
        params.emplace_back("%" + key + "%");
    }
    if (!where.empty())
        sql += " where " + where;
    // Newest first; rows() depends on these ids descending.
    sql += " order by id desc";
    auto rs = db.query(sql, params);
    // A build with more than INT16_MAX rows fails as a whole, which keeps its size within an int.
    if (!rs || rs->recordCount() > INT16_MAX)
        return std::nullopt;
    PhraseList list;
    list.m_ids.reserve(static_cast<std::size_t>(rs->recordCount()));
    for (const auto& r : rs->rows()) {
        // The second column is 1 for a row whose ASW is null; one such row among the matches makes
        // the whole build fail.
        if (r[1].toInteger() != 0)
            return std::nullopt;
        list.m_ids.push_back(r[0].toInteger());
    }
    return list;
}

// The range is clamped to the list, and each row is numbered by its 1-based place in the whole
// list, so position 0 gets number 1.
std::optional<std::vector<PhraseList::Numbered>> PhraseList::rows(db::Database& db, int from, int to) const {
    std::vector<Numbered> out;
    from = std::max(from, 0);
    to = std::min(to, size());
    if (from >= to)
        return out;
    // The ids of the build descend, and so do the rows the database gives for them.
    std::string sql = "select id, ASW, aType from qzn_always where id in (?";
    // The first placeholder comes with the opening parenthesis and each further id adds ",?", so
    // the query has to-from placeholders.
    std::vector<db::Value> params{db::Value(m_ids[static_cast<std::size_t>(from)])};
    for (int i = from + 1; i < to; ++i) {
        sql += ",?";
        params.emplace_back(m_ids[static_cast<std::size_t>(i)]);
    }
    sql += ") order by id desc";
    auto rs = db.query(sql, params);
    if (!rs)
        return std::nullopt;
    out.reserve(static_cast<std::size_t>(rs->recordCount()));
    int i = from;
    for (const auto& r : rs->rows()) {
        const std::int64_t id = r[0].toInteger();
        // Both sequences descend, so i is moved past the ids that are larger than the row's id.
        // With ids 9,7,5 and 7 deleted since the build, the database returns 9 and 5, numbered 1
        // and 3.
        while (i < to && m_ids[static_cast<std::size_t>(i)] > id)
            ++i;
        if (i == to)
            break;
        // A row whose text became null after the build is left out, and its number is skipped.
        if (r[1].isNull())
            continue;
        out.push_back({i + 1, {id, text::trim(r[1].toText()), trimmedOrEmpty(r[2])}});
    }
    return out;
}

std::optional<std::vector<PhraseRow>> queryPhrases(const std::string& aType,
                                                   const std::string& searchKeyStr) {
    // Each call opens its own connection; the feed keeps a cached one instead.
    auto db = db::Database::openConnection(engine::memory().connString);
    if (!db)
        return std::nullopt;
    const auto list = PhraseList::query(*db, aType, searchKeyStr);
    if (!list)
        return std::nullopt;
    std::vector<PhraseRow> rows;
    rows.reserve(static_cast<std::size_t>(list->size()));
    // The ids are read in blocks of kMaxBlock so that each IN list stays bounded; one failed block
    // fails the whole result.
    for (int from = 0; from < list->size(); from += PhraseTableFeed::kMaxBlock) {
        auto block = list->rows(*db, from, from + PhraseTableFeed::kMaxBlock);
        if (!block)
            return std::nullopt;
        for (auto& [n, row] : *block)
            rows.push_back(std::move(row));
    }
    return rows;
}

std::string phraseTableHead(int count) {
    std::string html;
    html += "<table width='900px'      style='border:none;  background:#fefefe;' >  ";
    html += "<tr><td width=\"100%\" >  <font  color='#424D58'  id='fntAwaysCount'> 共<font color=red>";
    html += std::to_string(count);
    html += "</font>条常用语,</font>当前模式对<font color=red>QQ</font>等亦有效</td> </tr> ";
    html += "<tr><td width=\"100%\" >  <font  color='#424D58'  "
            ">开聊天窗口，单击常用语即粘贴到发言区</font></td> </tr> ";
    return html;
}

// The id forms the element ids imgEditID, fntID, fntEditShow and txtID, and is the bare id of the
// delete image. It is also passed to the page's editMyText, copyTxt, onlineEdit and showMyDelMSG.
// n is the shown number, which also goes to showTooltip.
void appendPhraseRow(std::string& html, const PhraseRow& row, int n) {
    const std::string id = std::to_string(row.id);
    const std::string num = std::to_string(n);
    // The text, the short text and the category are escaped before they go into attributes or
    // content.
    const std::string text = text::htmlEscape(row.text);
    const std::string shortText = text::htmlEscape(shared::shortenText(row.text, kPhraseShortChars));
    const std::string type = text::htmlEscape(row.type);
    html += "<tr><td width=\"100%\"  ><img  onmouseover='this.width=this.width +6' "
            "onmouseout='this.width=this.width -6' ";
    html += "title='点这里可以编辑,要删除，请往左边移动滚动条　'onclick='fntEditShow";
    html += id;
    html += ".style.display=\"\";showBigDiv(1)'";
    html += "id='imgEditID";
    html += id;
    html += "'   src='image/edit.gif'>&nbsp;<font  color=red style='cursor:hand' "
            "title='双击编号，进入常用语管理　' "
            "ondblclick='try{editMyText(";
    html += id;
    html += ")}catch(e){}' >";
    html += num;
    html += ".</font>";
    html += "<font id='fntID";
    html += id;
    html += "'  title='";
    html += text;
    html += "　' ";
    html += "onclick=\" try{copyTxt('txtID";
    html += id;
    html += "');showTooltip(";
    html += num;
    html += "); }catch(e){}\"> ";
    html += shortText;
    html += "</font>";
    html += "<font  id='fntEditShow";
    html += id;
    html += "' style='display:none;z-index:999;position:absolute; left:1px; top:2px;";
    html += "border:1px solid #cfdec6; padding:4px; background:#ffff00; width:300px;height:350'>";
    html += "修改常用语：<br><textarea cols=31 size=20 rows=7   id='txtID";
    html += id;
    html += "' ";
    html += "> ";
    html += text;
    html += "</textarea><br><input type=button    value='保存' onclick=\"onlineEdit(";
    html += id;
    html += ",";
    html += "'txtID";
    html += id;
    html += "')\">";
    html += "    <input type=button value='放弃' onclick='fntEditShow";
    html += id;
    html += ".style.display=\"none\";fntID";
    html += id;
    html += ".style.display=\"\";showBigDiv(0.8);'><br>小技巧：</font>";
    html += "&nbsp;&nbsp;<img title='删除　'  id='";
    html += id;
    html += "'src='image/del.gif'  onclick='showMyDelMSG(";
    html += id;
    html += ") ' ";
    html += "   onmouseover='this.width=this.width +6' onmouseout='this.width=this.width -6'>&nbsp;[<font "
            "color=blue>";
    html += type;
    html += "]</td></tr> ";
}

std::string phraseTableHtml(const std::vector<PhraseRow>& rows) {
    std::string html = phraseTableHead(static_cast<int>(rows.size()));
    // This is an estimate for the reservation only; the table can grow past it.
    html.reserve(200 + rows.size() * 1400);
    int n = 0;
    for (const PhraseRow& row : rows)
        appendPhraseRow(html, row, ++n);
    html += kPhraseTableEnd;
    return html;
}

namespace {

// Rows [from, to) of the build; false when the database cannot be read.
bool appendRows(std::string& html, db::Database& db, const PhraseList& list, int from, int to) {
    // Each block keeps the numbers that rows() gives, so rows fetched later still carry their
    // place in the whole list.
    for (int at = from; at < to; at += PhraseTableFeed::kMaxBlock) {
        const auto rows = list.rows(db, at, std::min(to, at + PhraseTableFeed::kMaxBlock));
        if (!rows)
            return false;
        for (const auto& [n, row] : *rows)
            appendPhraseRow(html, row, n);
    }
    return true;
}

} // namespace

void PhraseTableFeed::attach(QWebEnginePage* page) {
    // When the page is null or the script cannot be read, nothing is attached and the page has no
    // way to ask for further rows.
    QFile script(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!page || !script.open(QIODevice::ReadOnly))
        return;
    QWebEngineScript channelScript;
    channelScript.setName(QStringLiteral("qwebchannel"));
    channelScript.setSourceCode(QString::fromUtf8(script.readAll()));
    // The script is injected at document creation into the main world, so QWebChannel exists
    // before the page's own scripts run.
    channelScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
    channelScript.setWorldId(QWebEngineScript::MainWorld);
    page->scripts().insert(channelScript);
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("phraseRows"), this);
    page->setWebChannel(channel);
}

db::Database* PhraseTableFeed::database() {
    const std::string& conn = engine::memory().connString;
    struct stat st {};
    // A missing file drops the cached connection and gives null.
    if (::stat(db::dataSourcePath(conn).c_str(), &st) != 0) {
        m_db.reset();
        return nullptr;
    }
    const std::uint64_t file[2] = {static_cast<std::uint64_t>(st.st_dev),
                                   static_cast<std::uint64_t>(st.st_ino)};
    // The cached connection is reused while the connection text and the file's device and inode
    // stay the same; a replaced file gets a fresh connection.
    if (!m_db || conn != m_dbConn || file[0] != m_dbFile[0] || file[1] != m_dbFile[1]) {
        m_db.reset();
        auto db = db::Database::openConnection(conn);
        // After a failed open m_db stays empty, so the next call tries again.
        if (!db)
            return nullptr;
        m_db.emplace(std::move(*db));
        m_dbConn = conn;
        m_dbFile[0] = file[0];
        m_dbFile[1] = file[1];
    }
    return &*m_db;
}

bool PhraseTableFeed::write(html::Page& page, const std::string& aType, const std::string& searchKeyStr) {
    db::Database* db = database();
    if (!db)
        return false;
    auto list = PhraseList::query(*db, aType, searchKeyStr);
    if (!list)
        return false;
    auto* web = dynamic_cast<html::WebPage*>(&page);
    // A web page gets only the first kFirstRows rows now and asks for the rest later. Any other
    // page gets the whole table written into showAlways at once.
    const int first = web ? std::min(list->size(), kFirstRows) : list->size();
    std::string html = phraseTableHead(list->size());
    if (!appendRows(html, *db, *list, 0, first))
        return false;
    html += kPhraseTableEnd;
    if (!web)
        return page.setInnerHTML("showAlways", html);
    // The page may ask for the new build's rows while the write waits for its answer.
    auto previous = std::exchange(m_list, std::move(list));
    const int previousGeneration = std::exchange(m_generation, m_generation + 1);
    const int generation = m_generation;
    const auto shown =
        web->runScript("showPhraseTable(" + html::WebPage::jsString(html) + "," + std::to_string(generation) +
                       "," + std::to_string(m_list->size()) + "," + std::to_string(first) + ")");
    // Only a script result of true counts as shown.
    if (shown && shown->toBool())
        return true;
    // A build that came in while this one waited (a key release handled during the wait) stays.
    if (m_generation == generation) {
        m_list = std::move(previous);
        m_generation = previousGeneration;
    }
    return false;
}

QString PhraseTableFeed::rows(int generation, int from, int count) {
    // A request from a stale generation, a negative start or a non-positive count gets empty text.
    if (generation != m_generation || !m_list || from < 0 || count <= 0)
        return {};
    db::Database* db = database();
    std::string html;
    // Rows start at from and stop at the list's end, with at most kMaxBlock of them; a database
    // failure also gives empty text.
    if (!db ||
        !appendRows(html, *db, *m_list, from, std::min(m_list->size(), from + std::min(count, kMaxBlock))))
        return {};
    return QString::fromStdString(html);
}

// The categories come out trimmed, non-empty and without repeats, each placed where it first
// appears in newest-first order.
std::optional<std::vector<std::string>> phraseCategories() {
    auto db = db::Database::openConnection(engine::memory().connString);
    if (!db)
        return std::nullopt;
    auto rs = db->query("select aType from qzn_always order by id desc");
    if (!rs)
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& r : rs->rows()) {
        std::string t = trimmedOrEmpty(r[0]);
        if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(std::move(t));
    }
    return out;
}

} // namespace qzn::mainwindow
