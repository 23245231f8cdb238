#include "shared/ModJubao.h"

#include "platform/process/Process.h"
#include "platform/text/Chars.h"
#include "shared/ModFun.h"
#include "shared/ModServer.h"

namespace qzn::shared {

std::string reportRequestUrl(const BadBuyerReport& report) {
    return makerUrl(std::string(kReportPath) + "?txtId=" + urlEncodeGbk(report.account) +
                    "&fromSite=" + std::to_string(report.fromSite) +
                    "&jbType=" + std::to_string(report.reason) + "&content=" + urlEncodeGbk(report.evidence) +
                    "&CURmyKfName=" + urlEncodeGbk(report.ownName));
}

bool openWeb(const std::string& url) {
    std::string address = text::trim(url);
    const std::string lower = text::lcase(address);
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
        address = "http://" + address;
    return process::shell("Explorer   " + address, process::ShowMode::Normal).ok;
}

bool openReportsPage() {
    const std::string site = serverSetting("reportSite");
    if (site.empty())
        return false;
    openWeb(site);
    return true;
}

} // namespace qzn::shared
