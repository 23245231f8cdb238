#include "demo/SellerModes.h"

#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "platform/desktop/Api.h"
#include "platform/html/Document.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qzn::demo {

namespace dt = qzn::desktop;

namespace {

constexpr int kTableWaitMs = 5000; // a table for the message, or none comes
constexpr int kPasteWaitMs = 5000;
constexpr int kRatingWaitMs = 30000; // a lookup that takes longer is not waited for

dt::Hwnd findDescendant(dt::Hwnd parent, const std::string& cls) {
    dt::Hwnd found = 0;
    dt::enumChildWindows(parent, [&](dt::Hwnd h) {
        if (dt::getClassName(h) == cls)
            found = h;
        return found == 0;
    });
    return found;
}

// A click where a person clicks a suggestion: on the text as it shows, the middle of the part of
// its first line inside the pane. A long answer runs past the pane's right edge, and the middle of
// its whole line lies outside the pane.
void clickText(dt::Hwnd pane, const dt::Rect& line) {
    // A pane has no frame: its client area starts at its window's corner.
    dt::Rect r, client;
    if (!dt::getWindowRect(pane, r) || !dt::getClientRect(pane, client))
        return;
    dt::Rect shown{std::max(line.left, client.left), std::max(line.top, client.top),
                   std::min(line.right, client.right), std::min(line.bottom, client.bottom)};
    if (shown.left >= shown.right || shown.top >= shown.bottom)
        shown = line; // out of sight: where the page says it is
    dt::clickAt({r.left + (shown.left + shown.right) / 2, r.top + (shown.top + shown.bottom) / 2});
}

// Where a person clicks into a window: its centre, or where another window lies over the centre
// (the assistant's main window stays on top), the first point of a grid over it that shows.
dt::Point visiblePoint(dt::Hwnd window, const dt::Rect& r) {
    const dt::Point centre{r.left + r.width() / 2, r.top + r.height() / 2};
    if (dt::windowFromPoint(centre) == window)
        return centre;
    for (int row = 1; row < 4; ++row)
        for (int col = 1; col < 8; ++col) {
            const dt::Point p{r.left + r.width() * col / 8, r.top + r.height() * row / 4};
            if (dt::windowFromPoint(p) == window)
                return p;
        }
    return centre;
}

void pressSendKey() {
    const auto s = dt::mapVirtualKey('S', dt::MAPVK_VK_TO_VSC);
    dt::keybdEvent(dt::VK_MENU, 0, 0);
    dt::keybdEvent('S', s, 0);
    dt::keybdEvent('S', s, dt::KEYEVENTF_KEYUP);
    dt::keybdEvent(dt::VK_MENU, 0, dt::KEYEVENTF_KEYUP);
}

// The message as the assistant reads it from the chat: without line breaks and blanks.
std::string asRead(std::string text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    return text;
}

std::optional<dt::Rect> boxOf(const html::Element& e, const char* attribute) {
    const auto v = e.attribute(attribute);
    if (!v)
        return std::nullopt;
    int l = 0, t = 0, w = 0, h = 0;
    if (std::sscanf(v->c_str(), "%d,%d,%d,%d", &l, &t, &w, &h) != 4)
        return std::nullopt;
    return dt::Rect{l, t, l + w, t + h};
}

} // namespace

std::optional<WorkMode> workModeNamed(const std::string& name) {
    if (name == "manual")
        return WorkMode::Manual;
    if (name == "semi")
        return WorkMode::Semi;
    if (name == "auto")
        return WorkMode::Auto;
    return std::nullopt;
}

dt::Hwnd findPhrasePane(dt::Hwnd mainWindow) {
    return findDescendant(mainWindow, "Internet Explorer_Server");
}

dt::Hwnd phraseModeOption(dt::Hwnd mainWindow, WorkMode mode) {
    // The phrase panel holds the pane; its first option buttons are Option2(0) to Option2(2).
    const dt::Hwnd pane = findPhrasePane(mainWindow);
    if (!pane)
        return 0;
    const dt::Hwnd panel = dt::getParent(pane);
    int seen = 0;
    for (dt::Hwnd h = dt::findWindowEx(panel, 0, std::string("ThunderRT6OptionButton"), std::nullopt); h;
         h = dt::findWindowEx(panel, h, std::string("ThunderRT6OptionButton"), std::nullopt)) {
        if (seen++ == static_cast<int>(mode))
            return h;
    }
    return 0;
}

std::optional<SuggestionTable> readSuggestions(dt::Hwnd pane) {
    const auto getObject = dt::registerWindowMessage("WM_HTML_GETOBJECT");
    dt::LResult r = 0;
    if (!dt::sendMessageTimeout(pane, getObject, 0, 0, dt::SMTO_ABORTIFHUNG, 5000, &r) || r == 0)
        return std::nullopt;
    const auto html = dt::documentFromLresult(r);
    if (!html)
        return std::nullopt;
    const html::DocumentPtr doc = html::Document::parseUtf8(*html);
    const html::Element pc = doc ? doc->getElementById("showPC") : html::Element();
    if (!pc)
        return std::nullopt;
    SuggestionTable t;
    std::string rows = pc.innerHTML();
    // The boxes change with every scroll; the table's content is what counts.
    for (const std::string attribute : {" data-box=\"", " data-line=\""})
        for (std::size_t at; (at = rows.find(attribute)) != std::string::npos;)
            rows.erase(at, rows.find('"', at + attribute.size()) + 1 - at);
    t.rows = rows;
    for (const html::Element& f : pc.getElementsByTagName("font")) {
        const std::string id = f.id();
        if (id == "fntPCCount") {
            for (const html::Element& n : f.getElementsByTagName("font"))
                t.count = std::atoi(n.innerText().c_str());
        } else if (id.rfind("fntPCID", 0) == 0) {
            const std::string entry = id.substr(7);
            const html::Element area = doc->getElementById("txtPCID" + entry);
            std::string answer = area ? area.value() : std::string();
            if (!answer.empty() && answer[0] == ' ')
                answer.erase(0, 1);
            t.ids.push_back(entry);
            t.answers.push_back(answer);
            // Where its text is: a long answer wraps, and the middle of its whole box may lie
            // beside the text; its first line is where a person clicks it.
            t.boxes.push_back(boxOf(f, "data-line").value_or(boxOf(f, "data-box").value_or(dt::Rect{})));
        } else if (t.buyer.empty() && id.empty() &&
                   f.attribute("color") == std::optional<std::string>("blue") && f.parent() &&
                   f.parent().innerText().find("对卖家") != std::string::npos) {
            t.buyer = f.innerText();
        } else if (t.key.empty() && id.empty() && f.attribute("color") == std::optional<std::string>("red") &&
                   f.parent() && f.parent().innerText().find('[') != std::string::npos) {
            t.key = f.innerText();
        }
    }
    return t;
}

bool chooseSellerMode(dt::Hwnd mainWindow, WorkMode mode, const std::function<void(int)>& wait) {
    for (int waited = 0; waited < 60000; waited += 200) {
        const dt::Hwnd pane = findPhrasePane(mainWindow);
        if (pane && readSuggestions(pane)) {
            const dt::Hwnd option = phraseModeOption(mainWindow, mode);
            if (!option)
                return false;
            dt::postMessage(option, dt::BM_CLICK, 0, 0);
            return true;
        }
        wait(200);
    }
    return false;
}

Seller::Seller(WorkMode mode, dt::Hwnd mainWindow, std::function<void(imsim::TranscriptEvent)> record,
               std::function<void(const std::string&)> say, std::function<std::int64_t()> nowMs)
    : m_mode(mode), m_main(mainWindow), m_record(std::move(record)), m_say(std::move(say)),
      m_now(std::move(nowMs)) {
    m_pane = findPhrasePane(mainWindow);
}

void Seller::onEvent(const imsim::TranscriptEvent& e) {
    if (e.event == "open")
        m_rated.erase(e.buyer);
    else if (e.event == "rating")
        m_rated.insert(e.buyer);
    if (e.event == "buyer") {
        m_queue.push_back({e.buyer, static_cast<dt::Hwnd>(e.window), e.text});
        return;
    }
    if (e.buyer != m_current.buyer)
        return;
    if (e.event == "paste")
        m_pasted = true;
    else if (e.event == "send")
        m_sent = true;
}

void Seller::begin(const Message& m) {
    m_current = m;
    m_pasted = m_sent = false;
    // A click into the chat's input box, as a person starts answering.
    const dt::Hwnd input = findDescendant(m.window, "RichEdit20W");
    dt::Rect r;
    if (!input || !dt::getWindowRect(input, r)) {
        m_state = State::Idle;
        return;
    }
    dt::clickAt(visiblePoint(input, r));
    m_expectedKey = engine::searchKey(asRead(m.text));
    m_deadline = m_now() + kTableWaitMs;
    m_state = State::WaitTable;
}

void Seller::noteTable(const SuggestionTable& t) {
    if (t.rows == m_lastRows)
        return;
    m_lastRows = t.rows;
    imsim::TranscriptEvent e;
    e.event = "suggest";
    e.buyer = m_current.buyer;
    e.window = m_current.window;
    e.count = t.count;
    e.answers = t.answers;
    m_record(std::move(e));
}

void Seller::finish() {
    if (!m_waitForRating) {
        closeChat();
        return;
    }
    m_state = State::WaitClose;
    step();
}

void Seller::closeChat() {
    // The seller closes the answered chat; the next message opens a new one.
    if (dt::isWindow(m_current.window))
        dt::postMessage(m_current.window, dt::WM_CLOSE, 0, 0);
    m_state = State::Idle;
}

void Seller::step() {
    switch (m_state) {
    case State::Idle:
        while (m_state == State::Idle && !m_queue.empty()) {
            const Message m = m_queue.front();
            m_queue.pop_front();
            if (!dt::isWindow(m.window))
                continue;
            m_ratingDeadline = m_now() + kRatingWaitMs;
            if (m_waitForRating && !m_rated.count(m.buyer)) {
                m_current = m;
                m_state = State::WaitRating;
            } else {
                begin(m);
            }
        }
        return;
    case State::WaitRating:
        if (m_rated.count(m_current.buyer)) {
            begin(m_current);
        } else if (m_now() >= m_ratingDeadline) {
            m_say("  (no rating of " + m_current.buyer +
                  " within 30 seconds: the seller answers without it)");
            begin(m_current);
        }
        return;
    case State::WaitTable: {
        const auto t = m_pane ? readSuggestions(m_pane) : std::nullopt;
        // The table for this message names this buyer: the same message from another buyer
        // shows the other buyer's table until the page builds this one.
        const bool forThisMessage =
            t && !t->key.empty() && t->key == m_expectedKey && t->buyer == m_current.buyer;
        if (!forThisMessage && m_now() < m_deadline)
            return;
        if (t)
            noteTable(*t);
        if (!forThisMessage || t->answers.empty()) {
            m_say("  (no suggestion for " + m_current.buyer + ": left unanswered)");
            m_state = State::Idle;
            if (m_waitForRating)
                finish();
            return;
        }
        std::string shown = "  suggestions for " + m_current.buyer + " (" + std::to_string(t->count) + "):";
        for (std::size_t i = 0; i < t->answers.size(); ++i)
            shown += "\n    " + std::to_string(i + 1) + ". " + t->answers[i];
        m_say(shown);
        m_say("  (the seller clicks suggestion 1)");
        clickText(m_pane, t->boxes.front());
        m_deadline = m_now() + kPasteWaitMs;
        m_state = m_mode == WorkMode::Manual ? State::WaitPaste : State::WaitSend;
        return;
    }
    case State::WaitPaste:
        if (m_pasted) {
            m_say("  (the seller presses the send key)");
            dt::setForegroundWindow(m_current.window);
            pressSendKey();
            m_deadline = m_now() + kPasteWaitMs;
            m_state = State::WaitSend;
        } else if (m_now() >= m_deadline) {
            m_say("  (the suggestion did not reach the chat of " + m_current.buyer + ")");
            m_state = State::Idle;
        }
        return;
    case State::WaitSend:
        if (m_sent) {
            finish();
        } else if (m_now() >= m_deadline) {
            m_say("  (the answer to " + m_current.buyer + " was not sent)");
            m_state = State::Idle;
        }
        return;
    case State::WaitClose:
        if (m_rated.count(m_current.buyer)) {
            m_say("  (the rating checker has shown " + m_current.buyer +
                  "'s ratings: the seller closes the chat)");
            closeChat();
        } else if (m_now() >= m_ratingDeadline) {
            m_say("  (no rating of " + m_current.buyer +
                  " came within 30 seconds: the seller closes the chat)");
            closeChat();
        }
        return;
    }
}

} // namespace qzn::demo
