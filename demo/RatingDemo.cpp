#include "demo/RatingDemo.h"

#include "demo/Conversation.h"

#include "platform/desktop/Api.h"
#include "platform/loop/Loop.h"
#include "platform/paths/Paths.h"
#include "ratingchecker/app/ModRating.h"
#include "ratingchecker/app/PageFetch.h"
#include "ratingchecker/app/RatingEvent.h"
#include "ratingchecker/app/RatingList.h"
#include "ratingchecker/app/RatingLookup.h"
#include "ratingchecker/forms/RatingWeb.h"
#include "shared/Modini.h"
#include "tests/fixtures/MarketServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace qzn::demo {

namespace dt = qzn::desktop;

Marketplace::Marketplace() = default;
Marketplace::~Marketplace() = default;

std::string Marketplace::start(const std::string& folder, const std::string& programFolder) {
    m_server = std::make_unique<fixture::MarketServer>(folder);
    if (!m_server->start())
        return "the local marketplace could not listen on 127.0.0.1";
    const std::string ini = programFolder + "/qzn.ini";
    if (!shared::writeIni("server", "memberCard", m_server->baseUrl(), ini) ||
        !shared::writeIni("server", "marketHosts", "127.0.0.1", ini))
        return "cannot write the marketplace settings into " + ini;
    return {};
}

std::string Marketplace::address() const {
    return m_server ? m_server->baseUrl() : std::string();
}

std::string describeRatingEvent(const std::string& jsonLine) {
    const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine)).object();
    if (e.value("event").toString() != QLatin1String("rating"))
        return {};
    char at[32];
    std::snprintf(at, sizeof at, "[%7.1fs] ", e.value("t").toDouble() / 1000.0);
    std::string out =
        at + std::string("  (rating of ") + escapeControls(e.value("buyer").toString().toStdString()) + ": " +
        (e.value("warning").toBool() ? "bad or neutral ratings, warning given)" : "no warning)");
    const QJsonArray headers = e.value("headers").toArray();
    const QJsonArray lines = e.value("lines").toArray();
    for (int g = 0; g < 2; ++g) {
        out += "\n            " + escapeControls(headers.at(g).toString().toStdString());
        for (const auto& line : lines.at(g).toArray())
            out += "\n              " + escapeControls(line.toString().toStdString());
    }
    return out;
}

dt::Hwnd findRatingPanel() {
    return dt::findWindow(std::string(rating::kFormClass), std::string(kPanelCaption));
}

bool startRatingChecker(int timeoutMs, const std::function<void(int)>& pump) {
    dt::Hwnd panel = 0;
    dt::Hwnd button = 0;
    bool clicked = false;
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (!panel)
            panel = findRatingPanel();
        if (panel && !button)
            dt::enumChildWindows(panel, [&](dt::Hwnd h) {
                if (dt::getClassName(h) == "ThunderRT6CommandButton" && dt::getWindowText(h) == "启用")
                    button = h;
                return button == 0;
            });
        if (button && !clicked) {
            dt::postMessage(button, dt::BM_CLICK, 0, 0);
            clicked = true;
        }
        // Started and on the screen: a panel that shows itself later takes the activation from
        // the first chat window, and the panel's reader stops with it.
        if (clicked && dt::isWindowVisible(panel) && dt::getWindowText(button) == "停用")
            return true;
        pump(100);
    }
    return false;
}

std::vector<std::string> LineTail::poll() {
    std::vector<std::string> out;
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return out;
    in.seekg(static_cast<std::streamoff>(m_offset));
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof())
            break; // a line still being written
        m_offset += line.size() + 1;
        out.push_back(line);
    }
    return out;
}

std::string withTime(const std::string& jsonLine, long long t) {
    QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine)).object();
    if (e.isEmpty())
        return jsonLine;
    // "t" first, as the simulator writes it.
    const std::size_t brace = jsonLine.find('{');
    const std::size_t comma = jsonLine.find(",\"event\"");
    if (brace != 0 || comma == std::string::npos)
        return jsonLine;
    return "{\"t\":" + std::to_string(t) + jsonLine.substr(comma);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- the run of separate programs

RatingRun::RatingRun(std::string demoFolder, std::string transcript, Children& children)
    : m_folder(std::move(demoFolder)), m_transcript(std::move(transcript)), m_children(children),
      m_ratings(m_folder + "/rating.jsonl") {}

RatingRun::~RatingRun() {
    if (m_pid > 0)
        m_children.end(m_pid);
}

std::string RatingRun::start(const std::string& bin, const std::string& market,
                             const std::string& programFolder, const std::function<void(int)>& pump) {
    if (std::string error = m_market.start(market, programFolder); !error.empty())
        return error;
    std::printf("marketplace at %s serving %s\n", m_market.address().c_str(), market.c_str());
    ::setenv("QZN_RATING_EVENTS", (m_folder + "/rating.jsonl").c_str(), 1);
    // Started as the assistant's menu starts it: the program file beside the assistant.
    const std::string program = bin + "/qzn";
    m_pid = m_children.start(program, {});
    if (m_pid < 0)
        return "cannot start " + program;
    if (!startRatingChecker(60000, pump))
        return std::string("the rating checker did not start: no panel \"") + kPanelCaption + "\" came";
    std::printf("rating checker: panel docked beside the chat windows, started\n");
    std::fflush(stdout);
    m_startMs = loop::current().epochMs();
    return {};
}

void RatingRun::poll() {
    for (const std::string& line : m_ratings.poll()) {
        const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const std::string timed =
            withTime(line, static_cast<long long>(e.value("t").toDouble()) - m_startMs) + "\n";
        m_rated.insert(e.value("buyer").toString().toStdString());
        // Appended whole, beside the simulator's own appends; the transcript's reader prints it.
        const int fd = ::open(m_transcript.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd >= 0) {
            [[maybe_unused]] auto n = ::write(fd, timed.data(), timed.size());
            ::close(fd);
        }
    }
}

void RatingRun::finish(const std::function<void(int)>& pump) {
    for (int waited = 0; waited < 30000 && !m_lastOpened.empty() && !m_rated.count(m_lastOpened);
         waited += 100) {
        pump(100);
        poll();
    }
    poll();
    if (const dt::Hwnd panel = findRatingPanel())
        dt::postMessage(panel, dt::WM_CLOSE, 0, 0);
    for (int waited = 0; waited < 10000 && m_pid > 0; waited += 50) {
        if (m_children.ended(m_pid)) {
            m_pid = -1;
            break;
        }
        pump(50);
    }
}

// ---- the one-process run

// The panel's buyer-window reader reads the chat half a second after the panel attached it, in
// a wait of one second.
constexpr int kReaderDelayMs = 1500;

struct FastRating::Impl {
    std::string seller;
    std::function<void(const std::string&)> sendLine;
    std::function<long long()> now;
    rating::RatingListData list;
    std::unique_ptr<rating::RatingWeb> web;
    std::unique_ptr<rating::RatingLookup> lookup;
    std::string lastBuyer; // the buyer looked up last
    loop::TimerId reader = 0;
    bool running = false;
    bool closeDrops = true;
    // Where the lookup under way began, on the clock and in real time.
    std::int64_t startedAt = 0;
    std::chrono::steady_clock::time_point startedReal;

    void drop() {
        if (running)
            lookup->stopStages();
        running = false;
    }
    void stopReader() {
        if (reader)
            loop::current().killTimer(reader);
        reader = 0;
    }
    void start(const std::string& buyer) {
        lastBuyer = buyer;
        rating::clearGroup(list, 0);
        rating::clearGroup(list, 1);
        rating::fillHeaderNames(buyer, seller, list);
        running = true;
        startedAt = loop::nowMs();
        startedReal = std::chrono::steady_clock::now();
        running = lookup->getPingJia(buyer, seller) && lookup->lookupNavigating();
    }
};

FastRating::FastRating(std::string seller, std::function<void(const std::string&)> sendLine,
                       std::function<long long()> now, bool closeDrops)
    : m_impl(std::make_unique<Impl>()) {
    Impl& d = *m_impl;
    d.closeDrops = closeDrops;
    d.seller = std::move(seller);
    d.sendLine = std::move(sendLine);
    d.now = std::move(now);
    d.list.addHeader(rating::kHeaderTemplate0);
    d.list.addHeader(rating::kHeaderTemplate1);
    const std::string startPage = paths::toNative(paths::programFolder() + "\\test.htm");
    d.web = std::make_unique<rating::RatingWeb>(rating::marketHosts(), startPage);
    d.lookup =
        std::make_unique<rating::RatingLookup>(*d.web, d.list, rating::RatingLookup::View{}, startPage);
    d.lookup->onFinished = [this](const std::string& buyer, bool warned) {
        Impl& d = *m_impl;
        d.running = false;
        d.sendLine(rating::ratingEventJson(rating::reportOf(d.list, buyer, warned), d.now()));
    };
}

FastRating::~FastRating() {
    m_impl->stopReader();
    m_impl->lookup.reset();
}

void FastRating::onTranscriptLine(const std::string& jsonLine) {
    const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine)).object();
    const std::string event = e.value("event").toString().toStdString();
    const std::string buyer = e.value("buyer").toString().toStdString();
    Impl& d = *m_impl;
    if (event == "open" && !buyer.empty()) {
        d.drop();
        d.stopReader();
        // As the panel's reader: the buyer looked up last is not looked up again.
        if (buyer == d.lastBuyer)
            return;
        d.reader = loop::current().startTimer(
            kReaderDelayMs,
            [this, buyer] {
                m_impl->reader = 0;
                m_impl->start(buyer);
            },
            true);
    } else if (event == "close" && d.closeDrops) {
        d.drop();
    }
}

bool FastRating::idle() const {
    return !m_impl->running && m_impl->reader == 0;
}

bool FastRating::busy() const {
    const Impl& d = *m_impl;
    if (d.web->busy() || rating::pageRequestUnderWay())
        return true;
    if (!d.running || d.web->onStartPage())
        return false;
    const auto real = std::chrono::steady_clock::now() - d.startedReal;
    return loop::nowMs() - d.startedAt > std::chrono::duration_cast<std::chrono::milliseconds>(real).count();
}

} // namespace qzn::demo
