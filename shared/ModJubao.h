#pragma once
// The bad-buyer report request that the rating checker's report form and the assistant's report
// dialog both send: "/qzn/jubao.asp" on the maker's server with its five keys in order.

#include <string>
#include <string_view>

namespace qzn::shared {

inline constexpr const char* kReportPath = "/qzn/jubao.asp";

struct BadBuyerReport {
    std::string account;  // txtId
    int fromSite = 3;     // 0 淘宝网, 1 拍拍网, 2 其他网; 3 when none is chosen
    int reason = 8;       // jbType, 0 to 7; 8 when none is chosen
    std::string evidence; // content
    std::string ownName;  // CURmyKfName
};

// The request's address, each text encoded by urlEncodeGbk; empty when the maker's server is
// not set.
std::string reportRequestUrl(const BadBuyerReport& report);

// Opens an address in the web browser: "http://" goes in front of an address without its
// scheme; only http and https addresses are opened, as one argument of the platform's opener.
bool openWeb(const std::string& url);
// The maker's page of reports by others (setting "reportSite"); false when it is not set.
bool openReportsPage();

// The texts both report forms show.
inline constexpr const char* kReportIncomplete = "请填写完整的内容";
inline constexpr const char* kReportSent = "已经举报该账号，谢谢。";
inline constexpr const char* kReportFailed = "举报没有送达，请稍后再试。";
inline constexpr const char* kNoReportServer = "没有设置举报服务器，举报无法发送。";
inline constexpr const char* kEvidenceDesignText = "(聊天记录或其他说明)：\r\n";

// The report form's sites (OptID) and reasons (Option3, in jbType order) with their design
// places in twips, the same in both forms; each width ends before the next reason of its row.
inline constexpr const char* kReportSites[3] = {"淘宝网", "拍拍网", "其他网"};
inline constexpr int kReportSiteTops[3] = {120, 480, 840};
struct ReportReason {
    const char* caption;
    int left, top, width;
};
inline constexpr ReportReason kReportReasons[8] = {
    {"意图敲诈", 120, 240, 1095},         {"骗子", 1320, 240, 1095},     {"恶意同行", 2520, 240, 1095},
    {"中差评后无法联系", 120, 960, 2295}, {"随意评价", 2520, 600, 1095}, {"挑剔着", 120, 600, 1095},
    {"不接受沟通", 1320, 600, 1200},      {"其他", 2520, 960, 1095},
};

} // namespace qzn::shared
