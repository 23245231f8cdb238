#pragma once
// Web1, the hidden browser of a lookup: a live page of the web engine, never shown, that runs
// the marketplace's rating page as a browser would. It reaches nothing but the marketplace's
// hosts and its own start page: every other request of the page is blocked.
//
// A page's script may hang its page for good. So every navigation starts on a fresh page (in a
// profile of the browser's own, whose render processes serve no other page of the program), and
// a page that leaves a question unanswered beyond a short limit of real time is put aside for a
// fresh one on the start page: a hung page costs at most the lookup it belongs to.

#include "platform/html/web/WebPage.h"
#include "ratingchecker/app/RatingLookup.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWebEngineProfile;

namespace qzn::rating {

// Real time a page has to answer a question before it counts as hung: a script answers in
// milliseconds, and a page starved of the processor on a loaded machine must not count as hung.
inline constexpr int kAnswerLimitMs = 5000;
// Real time after which a page still loading no longer counts as busy.
inline constexpr int kLoadLimitMs = 15000;

class RatingWeb : public RatingBrowser {
public:
    // hosts: the marketplace hosts (lower-case); startPage: the native path of the start page.
    RatingWeb(std::vector<std::string> hosts, std::string startPage);
    ~RatingWeb() override;

    // The page in use now.
    html::WebPage& page() { return *m_page; }
    // The addresses the pages asked for and were refused, in order.
    const std::vector<std::string>& blocked() const;
    // Pages put aside because they did not answer in time.
    int hungPages() const { return m_hungPages; }
    // The page in use shows the start page (after resetBrowser, or in place of a hung page).
    bool onStartPage() const { return m_onStartPage; }

    void navigate(const std::string& url) override;
    void setOnDocumentComplete(std::function<void()> handler) override;
    void ask(const PageQuestion& question, std::function<void(std::optional<PageView>)> answer) override;
    bool busy() const override;

private:
    class Guard;
    using Answer = std::function<void(std::optional<PageView>)>;
    // A new page in place of the one in use; the questions still out get no view.
    void freshPage();
    void timeUp(std::uint64_t question);

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<Guard> m_guard;
    std::unique_ptr<html::WebPage> m_page;
    std::string m_startPage;
    std::function<void()> m_onComplete;
    std::map<std::uint64_t, Answer> m_asked;
    std::uint64_t m_nextQuestion = 1;
    std::chrono::steady_clock::time_point m_loadStart;
    int m_hungPages = 0;
    bool m_onStartPage = false;
    QObject m_timers; // the limits' timers end with the browser
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qzn::rating
