#include "demo/Conversation.h"

#include "demo/RatingDemo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace qzn::demo {

namespace {

// Given an indent, a line break is kept as a line break followed by the indent.
std::string escape(const std::string& text, const std::string* breakIndent) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (breakIndent && (c == '\n' || crlf)) {
            out += '\n';
            out += *breakIndent;
            i += crlf ? 1 : 0;
        } else if (c >= 0x20 && c != 0x7f) {
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

std::string escapeControls(const std::string& text) {
    return escape(text, nullptr);
}

std::string escapeMessage(const std::string& text, const std::string& indent) {
    return escape(text, &indent);
}

imsim::TranscriptEvent transcriptEventOf(const std::string& jsonLine, bool* timed) {
    const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine)).object();
    if (timed)
        *timed = e.value("t").isDouble();
    imsim::TranscriptEvent ev;
    ev.t = static_cast<std::int64_t>(e.value("t").toDouble());
    ev.event = e.value("event").toString().toStdString();
    ev.buyer = e.value("buyer").toString().toStdString();
    ev.window = static_cast<std::uint32_t>(e.value("window").toDouble());
    ev.text = e.value("text").toString().toStdString();
    return ev;
}

std::string describeTranscriptLine(const std::string& jsonLine) {
    const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine)).object();
    if (e.isEmpty())
        return {};
    const std::string event = e.value("event").toString().toStdString();
    const std::string buyer = escapeControls(e.value("buyer").toString().toStdString());
    const std::string text = e.value("text").toString().toStdString();
    char at[32];
    std::snprintf(at, sizeof at, "[%7.1fs] ", e.value("t").toDouble() / 1000.0);
    // A message's further lines start under the text after the time; a reply's after its arrow.
    const std::string indent(std::string(at).size(), ' ');
    if (event == "buyer")
        return at + buyer + ": " + escapeMessage(text, indent);
    if (event == "rating")
        return describeRatingEvent(jsonLine);
    if (event == "send")
        return at + std::string("  → ") + buyer + ": " + escapeMessage(text, indent + "    ");
    if (event == "open")
        return buyer.empty() ? std::string() : at + std::string("  (chat with ") + buyer + " opens)";
    if (event == "close")
        return at + std::string("  (chat with ") + buyer + " closed)";
    return {};
}

std::int64_t conversationLimitMs(const std::vector<imsim::ScriptStep>& steps,
                                 std::int64_t extraPerMessageMs) {
    // A reply takes a few seconds of the road's waits; a chat the robot leaves open is given up
    // after the simulator's patience (10 s). Thirty seconds a message leaves room for a loaded
    // machine.
    constexpr std::int64_t kPerMessageMs = 30000;
    constexpr std::int64_t kStartMs = 120000;
    std::int64_t total = kStartMs;
    for (const auto& step : steps)
        total +=
            step.kind == imsim::ScriptStep::Kind::Sleep ? step.sleepMs : kPerMessageMs + extraPerMessageMs;
    return total;
}

} // namespace qzn::demo
