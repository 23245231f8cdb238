#pragma once
// A desktop on the virtual clock with the IM client on it, a window of the test's own process
// that hears the shell's notices, and the reader's way to a pane's document.

#include "imsim/ImClient.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/html/Document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qzn::imsim {

namespace dt = qzn::desktop;

class ImSimFixture : public ::testing::Test {
protected:
    ImSimFixture() {
        m_shellMsg = dt::registerWindowMessage("SHELLHOOK");
        m_listener =
            m_td.addWindow(m_td.self(), "ThunderRT6FormDC", "listener", 0,
                           dt::makeWndProc([this](dt::Hwnd h, dt::Msg m, dt::WParam w, dt::LParam l) {
                               if (m == m_shellMsg)
                                   onNotice(w, static_cast<dt::Hwnd>(l));
                               return dt::defWindowProc(h, m, w, l);
                           }));
        dt::registerShellHookWindow(m_listener);
    }

    virtual void onNotice(dt::WParam code, dt::Hwnd hwnd) {
        if (code == dt::HSHELL_WINDOWCREATED || code == dt::HSHELL_WINDOWDESTROYED)
            m_notices.emplace_back(code, hwnd);
    }

    // What a reader gets from a pane: its document, or nothing when the pane does not answer.
    static std::optional<std::string> readPane(dt::Hwnd pane) {
        dt::LResult answer = 0;
        const dt::Msg msg = dt::registerWindowMessage("WM_HTML_GETOBJECT");
        if (!dt::sendMessageTimeout(pane, msg, 0, 0, dt::SMTO_ABORTIFHUNG, 1000, &answer) || answer == 0)
            return std::nullopt;
        return dt::documentFromLresult(answer);
    }

    static html::DocumentPtr paneDocument(dt::Hwnd pane) {
        auto html = readPane(pane);
        return html ? html::Document::parseUtf8(*html) : nullptr;
    }

    // The text of the sender's last message in a message pane, as the robot takes it.
    static std::optional<std::string> lastMessageOf(dt::Hwnd pane, const std::string& sender) {
        auto doc = paneDocument(pane);
        if (!doc)
            return std::nullopt;
        std::optional<std::string> last;
        for (const html::Element& e : doc->getElementsByTagName("div")) {
            if (e.attribute("SendID") == "cntaobao" + sender)
                last = e.innerText();
        }
        return last;
    }

    static std::vector<std::string> classesBelow(dt::Hwnd top) {
        std::vector<std::string> out;
        dt::enumChildWindows(top, [&](dt::Hwnd h) {
            out.push_back(dt::getClassName(h));
            return true;
        });
        return out;
    }

    static std::vector<dt::Hwnd> panesBelow(dt::Hwnd top) {
        std::vector<dt::Hwnd> out;
        dt::enumChildWindows(top, [&](dt::Hwnd h) {
            if (dt::getClassName(h) == "Internet Explorer_Server")
                out.push_back(h);
            return true;
        });
        return out;
    }

    void press(std::uint32_t modifier, std::uint32_t key) {
        dt::keybdEvent(modifier, 0, 0);
        dt::keybdEvent(key, 0, 0);
        dt::keybdEvent(key, 0, dt::KEYEVENTF_KEYUP);
        dt::keybdEvent(modifier, 0, dt::KEYEVENTF_KEYUP);
    }

    void putOnClipboard(const std::string& text) {
        ASSERT_TRUE(dt::openClipboard(m_listener));
        dt::emptyClipboard();
        dt::setClipboardText(text);
        dt::closeClipboard();
    }

    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const auto& e : m_client.transcript().events())
            out.push_back(e.event);
        return out;
    }

    dt::TestDesktop m_td;
    ImClient m_client;
    dt::Msg m_shellMsg = 0;
    dt::Hwnd m_listener = 0;
    std::vector<std::pair<dt::WParam, dt::Hwnd>> m_notices;
};

} // namespace qzn::imsim
