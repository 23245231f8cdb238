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

} // namespace qzn::shared
