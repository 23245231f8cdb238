#pragma once
// A page shown in a browser pane, reached by element ids: the phrase page, the rating pages, the
// chat display. Live pages (that run their own script) implement it over the web engine; a
// parsed document implements it too (ParsedPage), so code above the forms and its tests can work
// on either. Every call answers at once for the caller: a live page pumps the message loop while
// it waits for the engine, and gives up with a failure result after its time-out.

#include "platform/html/Document.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::html {

class Page {
public:
    virtual ~Page() = default;

    // nullopt: no such element, no document yet, or the page did not answer in time.
    virtual std::optional<std::string> value(std::string_view id) = 0;
    virtual bool setValue(std::string_view id, std::string_view value) = 0;
    virtual std::optional<std::string> innerHTML(std::string_view id) = 0;
    virtual bool setInnerHTML(std::string_view id, std::string_view html) = 0;
    virtual std::optional<std::string> innerText(std::string_view id) = 0;
    virtual std::optional<std::string> attribute(std::string_view id, std::string_view name) = 0;
    virtual bool click(std::string_view id) = 0;

    // The page's links (text and href), in document order.
    virtual std::optional<std::vector<std::pair<std::string, std::string>>> links() = 0;
    // Clicks the first link whose text, blanks trimmed, equals text; false when there is none.
    virtual bool clickLink(std::string_view text) = 0;

    virtual std::optional<std::string> bodyText() = 0;
    virtual std::optional<std::string> bodyHTML() = 0;
    // Appends the fragment at the end of the body and scrolls to the bottom.
    virtual bool appendHtml(std::string_view html) = 0;
    // The whole document's HTML, e.g. to hand it to Document::parseUtf8.
    virtual std::optional<std::string> documentHtml() = 0;
};

// A Page over a parsed document: reads and writes go to the tree; clicks run no script.
class ParsedPage : public Page {
public:
    explicit ParsedPage(DocumentPtr document) : m_document(std::move(document)) {}

    const DocumentPtr& document() const { return m_document; }
    void setDocument(DocumentPtr document) { m_document = std::move(document); }

    std::optional<std::string> value(std::string_view id) override;
    bool setValue(std::string_view id, std::string_view value) override;
    std::optional<std::string> innerHTML(std::string_view id) override;
    bool setInnerHTML(std::string_view id, std::string_view html) override;
    std::optional<std::string> innerText(std::string_view id) override;
    std::optional<std::string> attribute(std::string_view id, std::string_view name) override;
    bool click(std::string_view id) override;
    std::optional<std::vector<std::pair<std::string, std::string>>> links() override;
    bool clickLink(std::string_view text) override;
    std::optional<std::string> bodyText() override;
    std::optional<std::string> bodyHTML() override;
    bool appendHtml(std::string_view html) override;
    std::optional<std::string> documentHtml() override;

private:
    Element find(std::string_view id) const;
    DocumentPtr m_document;
};

} // namespace qzn::html
