#pragma once
// The rating checker's names, its program state and the small procedures of a lookup: the
// header templates, counting ratings in a table, the total of a table, the member-card request
// and the rating-page address found on the member card.

#include "platform/desktop/Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::rating {

inline constexpr const char* kAssistantCaption = "青禾宝智能客服助手";
inline constexpr const char* kPanelCaption = "青禾宝->中差评工具";
inline constexpr const char* kParentCaption = "青禾宝读评价";
inline constexpr const char* kFormClass = "ThunderRT6FormDC";
// Message boxes that name no title of their own.
inline constexpr const char* kProgramTitle = "青禾宝-中差评工具";

// The list's two groups: 0 what the buyer gave to others, 1 what sellers gave the buyer.
inline constexpr const char* kHeaderKey0 = "k0";
inline constexpr const char* kHeaderKey1 = "k1";
inline constexpr const char* kHeaderTemplate0 = "{num},[name]给他人";
inline constexpr const char* kHeaderTemplate1 = "{num},卖家给[name]";
inline constexpr const char* kHintItem = "请 打 开 旺旺 聊天 窗口";
inline constexpr const char* kWarningText = "请注意：\r\n\r\n该用户有过中差评记录！";

// The program's state, one for its lifetime.
struct RatingMemory {
    std::string iniPath;        // the program folder plus "\qzn.ini"
    bool checkerStopped = true; // switched by the panel's start and stop button
    desktop::Hwnd workbenchHwnd = 0;
    std::string curBuyerName; // the buyer of the last buyer-window lookup / last workbench read
    std::string curOwnName;   // the seller account read with the last buyer
};
RatingMemory& memory();
void resetMemory();

// Every "{num}" becomes "{" number "}" when number is not empty; every "[name]" becomes
// "[" name "]" when name is not empty. Case-sensitive.
std::string fillTemplate(std::string_view tpl, std::string_view number, std::string_view name);

// Occurrences of mark in html; each search goes on from the second character of the last hit.
// 0 for an empty mark. Wide: a buyer may well have more ratings than 16 bits hold.
std::int64_t badCount(std::string_view html, std::string_view mark);

// The number between the last "共" and the first "条评价 显示" of a table's text; 0 when it is
// missing, not numeric or beyond a wide integer.
std::int64_t getAllCount(std::string_view tableText);

// The member-card address for the buyer and the seller, both percent-encoded from GBK, on the
// marketplace's member-card host (setting "memberCard"); empty when the host is not set.
std::string memberCardUrl(std::string_view toName, std::string_view fromName);

// The rating page's address on a member card: after the first "买家:", up to and including the
// first ".htm" after it, from the last "http://" before that. Empty when there is none.
std::string ratingAddressFromCard(std::string_view cardText);

// The hosts rating pages may come from (setting "marketHosts", comma-separated), lower-case.
std::vector<std::string> marketHosts();
// True when the address is http or https, names no user, and its host is one of the hosts.
bool isMarketAddress(std::string_view url, const std::vector<std::string>& hosts);
bool isMarketAddress(std::string_view url);

} // namespace qzn::rating
