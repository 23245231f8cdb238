/*
 * Holds the small steps of a rating lookup. There is one process-wide RatingMemory, and the rest
 * is pure string work. badCount steps through the HTML by whole UTF-8 characters. memberCardUrl
 * and the market-host checks read the server settings "memberCard" and "marketHosts" on each call.
 * ratingAddressFromCard picks the rating-page address out of a member card's text, and
 * isMarketAddress decides whether an address's host is one of the configured market hosts.
 */
#include "ratingchecker/app/ModRating.h"

#include "platform/text/Chars.h"
#include "platform/text/Convert.h"
#include "shared/ModFun.h"
#include "shared/ModServer.h"

#include <cmath>

namespace qzn::rating {

namespace {

// Bytes of the UTF-8 character that starts with this byte.
std::size_t charBytes(unsigned char lead) {
    // A continuation byte (0x80 to 0xBF) or a byte of 0xF8 or above counts as 1, so a step always
    // advances by at least one byte, even through broken UTF-8. A lead of 0xE4, for instance,
    // gives 3.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

std::string replaceAll(std::string_view text, std::string_view find, std::string_view with) {
    return text::replace(text, find, with);
}

} // namespace

// Built on first use. resetMemory assigns a fresh default, which has checkerStopped true, empty
// names and a zero handle.
RatingMemory& memory() {
    static RatingMemory m;
    return m;
}

void resetMemory() {
    memory() = RatingMemory{};
}

// The braces and brackets stay around the values: "{num},[name]给他人" with "12" and "abc" becomes
// "{12},[abc]给他人". An empty argument leaves its placeholder as it is.
std::string fillTemplate(std::string_view tpl, std::string_view number, std::string_view name) {
    std::string out(tpl);
    if (!number.empty())
        out = replaceAll(out, "{num}", "{" + std::string(number) + "}");
    if (!name.empty())
        out = replaceAll(out, "[name]", "[" + std::string(name) + "]");
    return out;
}

std::int64_t badCount(std::string_view html, std::string_view mark) {
    if (mark.empty())
        return 0;
    std::int64_t count = 0;
    std::size_t from = 0;
    // The search skips two characters after each hit, so for example "aaaa" with the mark "aa"
    // finds hits at 0 and 2, giving 2, and "aaa" gives 1.
    for (std::size_t hit; (hit = html.find(mark, from)) != std::string_view::npos;) {
        ++count;
        // Past the hit's first character and the one after it.
        from = hit + charBytes(static_cast<unsigned char>(html[hit]));
        if (from < html.size())
            from += charBytes(static_cast<unsigned char>(html[from]));
    }
    return count;
}

std::int64_t getAllCount(std::string_view tableText) {
    const std::string between = shared::extractBetween(tableText, "共", "条评价 显示");
    const std::optional<double> value = text::toDouble(between);
    // Whole numbers within 2^53, where a double still counts exactly.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > 9007199254740992.0)
        return 0;
    return static_cast<std::int64_t>(text::bankersRound(*value));
}

std::string memberCardUrl(std::string_view toName, std::string_view fromName) {
    std::string host = shared::serverSetting("memberCard");
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    if (host.empty())
        return {};
    return text::trim(host + "/wangwang/ming_pian_new.htm?nick=" + shared::urlEncodeGbk(toName) +
                      "&from_nick=" + shared::urlEncodeGbk(fromName) + "&site=cntaobao");
}

std::string ratingAddressFromCard(std::string_view cardText) {
    const std::size_t mark = cardText.find("买家:");
    if (mark == std::string_view::npos)
        return {};
    // From the mark's second character on.
    std::string_view rest = cardText.substr(mark + charBytes(static_cast<unsigned char>(cardText[mark])));
    const std::size_t htm = rest.find(".htm");
    if (htm == std::string_view::npos)
        return {};
    rest = rest.substr(0, htm + 4);
    const std::size_t http = rest.rfind("http://");
    if (http == std::string_view::npos)
        return {};
    return std::string(rest.substr(http));
}

std::vector<std::string> marketHosts() {
    std::vector<std::string> hosts;
    const std::string setting = shared::serverSetting("marketHosts");
    std::size_t start = 0;
    // Using <= reads the piece after the last comma too. "a, B,,c," gives "a", "b" and "c", and an
    // empty setting gives no hosts, because empty pieces are skipped.
    while (start <= setting.size()) {
        std::size_t comma = setting.find(',', start);
        if (comma == std::string::npos)
            comma = setting.size();
        std::string host = text::lcase(text::trim(setting.substr(start, comma - start)));
        if (!host.empty())
            hosts.push_back(host);
        start = comma + 1;
    }
    return hosts;
}

bool isMarketAddress(std::string_view url, const std::vector<std::string>& hosts) {
    const std::string lower = text::lcase(text::trim(url));
    std::string_view rest = lower;
    if (rest.rfind("http://", 0) == 0)
        rest.remove_prefix(7);
    else if (rest.rfind("https://", 0) == 0)
        rest.remove_prefix(8);
    else
        return false;
    // A browser reads "\" as "/" in these addresses.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return false;
    // The port is dropped and the host must equal a listed host exactly: "shop.h" does not match
    // "h".
    const std::string_view host = authority.substr(0, authority.find(':'));
    for (const std::string& allowed : hosts)
        if (host == allowed)
            return true;
    return false;
}

// Rereads the setting on each call.
bool isMarketAddress(std::string_view url) {
    return isMarketAddress(url, marketHosts());
}

} // namespace qzn::rating
