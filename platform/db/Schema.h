#pragma once
// The four tables of the knowledge database "answer.dll" and their columns. Every table and
// column name that the access layer puts into a statement comes from this fixed list.

#include <string>
#include <string_view>
#include <vector>

namespace qzn::db {

struct ColumnDef {
    std::string_view name;
    std::string_view type; // SQL type of the column
};

struct TableDef {
    std::string_view name;
    std::vector<ColumnDef> columns; // "id" first
};

// qzn_qst, qzn_always, qzn_rnd, qzn_setting.
const std::vector<TableDef>& tables();

// Lookups compare ASCII letters case-insensitively, as Jet did ("ID" is "id").
const TableDef* findTable(std::string_view name);
const ColumnDef* findColumn(const TableDef& table, std::string_view name);

// The statements that create the four tables (each id a counter that is never reused).
std::string schemaSql();

// The column names of the settings row, in the order in which they are read.
inline constexpr std::string_view kSettingColumns[] = {
    "客服卖家账号",         "自动发送",     "随机打招呼",     "匹配不理想次数", "匹配不理想后说",
    "再主动打招呼间隔分钟", "再打招呼时说", "自动聊最大次数", "结束语",         "启用审核通过的"};

// A name quoted as an identifier ("name", inner quotes doubled).
std::string quoteIdent(std::string_view name);

} // namespace qzn::db
