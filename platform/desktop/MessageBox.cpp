#include "platform/desktop/MessageBox.h"

#include <utility>

namespace qzn::desktop {

namespace {
MessageBoxHandler& handler() {
    static MessageBoxHandler h;
    return h;
}
} // namespace

std::vector<int> messageBoxButtons(std::uint32_t type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int messageBoxDefaultButton(std::uint32_t type) {
    const auto buttons = messageBoxButtons(type);
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int messageBox(Hwnd owner, const std::string& text, const std::string& title, std::uint32_t type) {
    MessageBoxRequest request{owner, text, title, type};
    if (MessageBoxHandler h = handler())
        return h(request);
    return messageBoxDefaultButton(type);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h) {
    return std::exchange(handler(), std::move(h));
}

RecordingMessageBoxes::RecordingMessageBoxes() {
    m_previous = setMessageBoxHandler([this](const MessageBoxRequest& r) { return answer(r); });
}

RecordingMessageBoxes::~RecordingMessageBoxes() {
    setMessageBoxHandler(std::move(m_previous));
}

int RecordingMessageBoxes::answer(const MessageBoxRequest& request) {
    m_requests.push_back(request);
    if (!m_answers.empty()) {
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return messageBoxButtons(request.type).front();
}

} // namespace qzn::desktop
