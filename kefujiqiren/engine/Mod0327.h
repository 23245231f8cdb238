#pragma once
// The assistant's one-shot GET to the maker's server (new keywords, stock phrases, bad-buyer
// reports, the update list). The dialogs build the whole address with its query values already
// encoded and mostly drop the answer; the wait is short so that a dead server never holds a
// dialog up for long, and the message loop keeps running meanwhile.

#include <string>

namespace qzn::engine {

// How long a request may take before it is given up and cancelled.
constexpr int kHttpTextLimitMs = 3000;

struct HttpTextReply {
    bool complete = false; // a whole response arrived in time, whatever its status
    int status = 0;
    std::string text;  // the body, read as GBK (the system code page), in UTF-8
    std::string error; // why nothing complete came (refused address, no connection, time-out)
};

// Sends the GET and waits at most limitMs, pumping the message loop without burning the core;
// at the limit the transfer is cancelled. Never throws.
HttpTextReply httpGetTextReply(const std::string& url, int limitMs = kHttpTextLimitMs);

// The body of a completed request (an error page too), or empty text when nothing complete
// arrived in time or the address was refused.
std::string httpGetText(const std::string& url);

} // namespace qzn::engine
