/*
 * Implements Page over a parsed Document. Each id-based call looks the element up with find, which
 * gives an empty Element when there is no document or no element with that id, and then answers
 * nullopt or false. Body-level calls check for both a document and a body first. Clicks only
 * report whether the element exists, since no script runs. Writes change the shared tree, so every
 * holder of the same DocumentPtr sees them.
 */
#include "platform/html/Page.h"

namespace qzn::html {

// Two elements with the same id resolve to the first in document order.
Element ParsedPage::find(std::string_view id) const {
    return m_document ? m_document->getElementById(id) : Element();
}

std::optional<std::string> ParsedPage::value(std::string_view id) {
    auto e = find(id);
    return e ? std::optional(e.value()) : std::nullopt;
}

bool ParsedPage::setValue(std::string_view id, std::string_view value) {
    auto e = find(id);
    if (e)
        e.setValue(value);
    return bool(e);
}

std::optional<std::string> ParsedPage::innerHTML(std::string_view id) {
    auto e = find(id);
    return e ? std::optional(e.innerHTML()) : std::nullopt;
}

bool ParsedPage::setInnerHTML(std::string_view id, std::string_view html) {
    auto e = find(id);
    if (e)
        e.setInnerHTML(html);
    return bool(e);
}

std::optional<std::string> ParsedPage::innerText(std::string_view id) {
    auto e = find(id);
    return e ? std::optional(e.innerText()) : std::nullopt;
}

std::optional<std::string> ParsedPage::attribute(std::string_view id, std::string_view name) {
    // There is no separate check here: the handle find returns is asked directly, whether it is
    // empty or not.
    return find(id).attribute(name);
}

bool ParsedPage::click(std::string_view id) {
    return find(id).click();
}

std::optional<std::vector<std::pair<std::string, std::string>>> ParsedPage::links() {
    if (!m_document)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& l : m_document->links())
        out.emplace_back(l.text, l.href);
    return out;
}

bool ParsedPage::clickLink(std::string_view text) {
    // linkByText gives an empty Element when no link text matches, and its click then answers
    // false.
    return m_document && m_document->linkByText(text).click();
}

std::optional<std::string> ParsedPage::bodyText() {
    // A document without a body answers nullopt rather than empty text, so "no body" stays
    // distinct from an empty body.
    if (!m_document || !m_document->body())
        return std::nullopt;
    return m_document->bodyText();
}

std::optional<std::string> ParsedPage::bodyHTML() {
    if (!m_document || !m_document->body())
        return std::nullopt;
    return m_document->bodyHTML();
}

bool ParsedPage::appendHtml(std::string_view html) {
    if (!m_document || !m_document->body())
        return false;
    m_document->body().appendHTML(html);
    return true;
}

std::optional<std::string> ParsedPage::documentHtml() {
    if (!m_document)
        return std::nullopt;
    return m_document->html();
}

} // namespace qzn::html
