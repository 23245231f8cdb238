#include "imsim/Transcript.h"

#include <cstdio>

namespace qzn::imsim {

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n = 0;
    char32_t min = 0;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (std::size_t n = utf8SequenceLength(s, i); n > 0) {
                out.append(s.substr(i, n));
                i += n;
                continue;
            } else {
                out += "\xEF\xBF\xBD";
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string transcriptLine(const TranscriptEvent& e) {
    std::string line = "{\"t\": " + std::to_string(e.t) + ", \"event\": " + jsonString(e.event) +
                       ", \"buyer\": " + jsonString(e.buyer) + ", \"window\": " + std::to_string(e.window);
    if (e.hasText())
        line += ", \"text\": " + jsonString(e.text);
    line += "}";
    return line;
}

void Transcript::add(TranscriptEvent e) {
    if (m_out) {
        *m_out << transcriptLine(e) << '\n';
        m_out->flush();
    }
    m_events.push_back(std::move(e));
}

std::string Transcript::text() const {
    std::string out;
    for (const TranscriptEvent& e : m_events)
        out += transcriptLine(e) + "\n";
    return out;
}

} // namespace qzn::imsim
