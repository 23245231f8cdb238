#pragma once
// Web1, the hidden browser of a lookup: a live page of the web engine, never shown, that runs
// the marketplace's rating page as a browser would. It reaches nothing but the marketplace's
// hosts and its own start page: every other request of the page is blocked.

#include "platform/html/web/WebPage.h"
#include "ratingchecker/app/RatingLookup.h"

#include <memory>
#include <string>
#include <vector>

class QWebEngineUrlRequestInterceptor;

namespace qzn::rating {

class RatingWeb : public RatingBrowser {
public:
    // hosts: the marketplace hosts (lower-case); startPage: the native path of the start page.
    RatingWeb(std::vector<std::string> hosts, std::string startPage);
    ~RatingWeb() override;

    html::WebPage& page() { return *m_page; }
    // The addresses the page asked for and was refused, in order.
    const std::vector<std::string>& blocked() const;

    void navigate(const std::string& url) override;
    void setOnDocumentComplete(std::function<void()> handler) override;

    std::optional<std::string> value(std::string_view id) override { return m_page->value(id); }
    bool setValue(std::string_view id, std::string_view v) override { return m_page->setValue(id, v); }
    std::optional<std::string> innerHTML(std::string_view id) override { return m_page->innerHTML(id); }
    bool setInnerHTML(std::string_view id, std::string_view h) override {
        return m_page->setInnerHTML(id, h);
    }
    std::optional<std::string> innerText(std::string_view id) override { return m_page->innerText(id); }
    std::optional<std::string> attribute(std::string_view id, std::string_view name) override {
        return m_page->attribute(id, name);
    }
    bool click(std::string_view id) override { return m_page->click(id); }
    std::optional<std::vector<std::pair<std::string, std::string>>> links() override {
        return m_page->links();
    }
    bool clickLink(std::string_view text) override { return m_page->clickLink(text); }
    std::optional<std::string> bodyText() override { return m_page->bodyText(); }
    std::optional<std::string> bodyHTML() override { return m_page->bodyHTML(); }
    bool appendHtml(std::string_view html) override { return m_page->appendHtml(html); }
    std::optional<std::string> documentHtml() override { return m_page->documentHtml(); }

private:
    class Guard;
    std::unique_ptr<Guard> m_guard;
    std::unique_ptr<html::WebPage> m_page;
    std::string m_startPage;
};

} // namespace qzn::rating
