#include "kefujiqiren/mainwindow/PhraseTable.h"

#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/db/Database.h"
#include "platform/text/Chars.h"
#include "platform/text/Html.h"
#include "shared/ModFun.h"

#include <algorithm>
#include <cstdint>

namespace qzn::mainwindow {

namespace {

std::string trimmedOrEmpty(const db::Value& v) {
    return v.isNull() ? std::string() : text::trim(v.toText());
}

} // namespace

bool isAllCategories(const std::string& aType) {
    return aType.empty() || aType == kChooseCategory || aType == kAllCategories;
}

std::optional<std::vector<PhraseRow>> queryPhrases(const std::string& aType,
                                                   const std::string& searchKeyStr) {
    auto db = db::Database::openConnection(engine::memory().connString);
    if (!db)
        return std::nullopt;
    std::string sql = "select id, ASW, aType from qzn_always";
    std::vector<db::Value> params;
    std::string where;
    if (!isAllCategories(aType)) {
        where = "aType = ?";
        params.emplace_back(aType);
    }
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
    sql += " order by id desc";
    auto rs = db->query(sql, params);
    if (!rs || rs->recordCount() > INT16_MAX)
        return std::nullopt;
    std::vector<PhraseRow> rows;
    rows.reserve(static_cast<std::size_t>(rs->recordCount()));
    for (const auto& r : rs->rows()) {
        if (r[1].isNull())
            return std::nullopt;
        rows.push_back({r[0].toInteger(), text::trim(r[1].toText()), trimmedOrEmpty(r[2])});
    }
    return rows;
}

std::string phraseTableHtml(const std::vector<PhraseRow>& rows) {
    std::string html;
    html.reserve(200 + rows.size() * 1400);
    html += "<table width='900px'      style='border:none;  background:#fefefe;' >  ";
    html += "<tr><td width=\"100%\" >  <font  color='#424D58'  id='fntAwaysCount'> 共<font color=red>";
    html += std::to_string(rows.size());
    html += "</font>条常用语,</font>当前模式对<font color=red>QQ</font>等亦有效</td> </tr> ";
    html += "<tr><td width=\"100%\" >  <font  color='#424D58'  "
            ">开聊天窗口，单击常用语即粘贴到发言区</font></td> </tr> ";
    int n = 0;
    for (const PhraseRow& row : rows) {
        ++n;
        const std::string id = std::to_string(row.id);
        const std::string num = std::to_string(n);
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
        html +=
            "   onmouseover='this.width=this.width +6' onmouseout='this.width=this.width -6'>&nbsp;[<font "
            "color=blue>";
        html += type;
        html += "]</td></tr> ";
    }
    html += "</table>";
    return html;
}

bool writePhraseTable(html::Page& page, const std::string& aType, const std::string& searchKeyStr) {
    const auto rows = queryPhrases(aType, searchKeyStr);
    if (!rows)
        return false;
    return page.setInnerHTML("showAlways", phraseTableHtml(*rows));
}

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
