#include "shared/ModJubao.h"

#include "shared/ModFun.h"
#include "shared/ModServer.h"

namespace qzn::shared {

std::string reportRequestUrl(const BadBuyerReport& report) {
    return makerUrl(std::string(kReportPath) + "?txtId=" + urlEncodeGbk(report.account) +
                    "&fromSite=" + std::to_string(report.fromSite) +
                    "&jbType=" + std::to_string(report.reason) + "&content=" + urlEncodeGbk(report.evidence) +
                    "&CURmyKfName=" + urlEncodeGbk(report.ownName));
}

} // namespace qzn::shared
