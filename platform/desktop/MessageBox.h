#pragma once
// The message-box service: the programs ask with text, title, buttons and icon (MB_* flags) and
// get the button pressed (IDOK, IDCANCEL, IDYES, IDNO ...). What shows the box is pluggable:
// the forms layer installs a Qt message box; tests install a recording handler. Without a
// handler the box answers its default button at once.

#include "platform/desktop/Constants.h"
#include "platform/desktop/Types.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qzn::desktop {

struct MessageBoxRequest {
    Hwnd owner = 0;
    std::string text;
    std::string title;
    std::uint32_t type = MB_OK; // MB_* flags
    std::uint32_t buttons() const { return type & MB_TYPEMASK; }
    std::uint32_t icon() const { return type & MB_ICONMASK; }
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a message box and returns the id of the button pressed.
int messageBox(Hwnd owner, const std::string& text, const std::string& title, std::uint32_t type = MB_OK);
// Installs a handler; returns the previous one (empty when none).
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// The ids of the buttons that a box of this type shows, left to right (MB_YESNO: IDYES, IDNO).
std::vector<int> messageBoxButtons(std::uint32_t type);
// The id of the default button (MB_DEFBUTTONn; the first when out of range).
int messageBoxDefaultButton(std::uint32_t type);

// A handler for tests: records each request and answers from a script, else the first button.
// Installs itself for its lifetime and puts the previous handler back.
class RecordingMessageBoxes {
public:
    RecordingMessageBoxes();
    ~RecordingMessageBoxes();
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    // Answers for the next boxes, in order.
    void script(int answer) { m_answers.push_back(answer); }
    const std::vector<MessageBoxRequest>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    int answer(const MessageBoxRequest& request);

    std::vector<MessageBoxRequest> m_requests;
    std::deque<int> m_answers;
    MessageBoxHandler m_previous;
};

} // namespace qzn::desktop
