// The chat's account names and the URL codecs of ModFun.
#include "shared/ModFun.h"

#include "platform/loop/Loop.h"
#include "platform/text/Chars.h"
#include "platform/text/Convert.h"
#include "platform/text/Gbk.h"
#include "shared/ModGetWin.h"

#include <array>

namespace qzn::shared {

namespace {

using U32 = std::u32string;

// Lead bytes of UTF-8 sequences: a byte of class i (table[i] <= v < table[i + 1]) starts a
// sequence with i + 1 continuation bytes.
constexpr std::array<int, 6> kLeadTable{192, 224, 240, 248, 252, 254};

int leadClass(int v) {
    for (int i = 0; i < 5; ++i) {
        if (v >= kLeadTable[i] && v < kLeadTable[i + 1])
            return i;
    }
    return -1;
}

// The value of the two characters at position pos, -1 when they are no hexadecimal byte.
int hexAt(const U32& s, long pos) {
    if (pos < 0 || pos >= static_cast<long>(s.size()))
        return -1;
    return hexValue(text::fromU32(s.substr(pos, 2)));
}

// Text after the last mark in t, or t less (mark length - 1) characters when the mark does not
// occur; empty when that is too short.
std::string afterLastMark(const std::string& t, std::string_view mark) {
    const long at = text::inStrRev(t, mark);
    if (at > 0)
        return text::mid(t, at + text::len(mark));
    const long drop = text::len(mark) - 1;
    if (text::len(t) < drop)
        return {};
    return text::mid(t, drop + 1);
}

// The value after mark in an address, up to the first "&" of t. cutAtMark: t starts one
// character into the mark; otherwise t is the whole address.
std::string valueOfMark(const std::string& t, std::string_view mark, bool cutAtMark) {
    const long amp = text::inStr(t, "&");
    if (amp == 0)
        return {};
    const std::string field = text::left(t, amp - 1);
    // A key that is missing gives no value rather than a slice of the address.
    if (!cutAtMark && text::inStr(field, mark) == 0)
        return {};
    return afterLastMark(field, mark);
}

void appendGbkChar(U32& out, int code) {
    const auto ch = text::charOfGbkCode(static_cast<std::uint16_t>(code));
    out += ch ? *ch : U'\uFFFD';
}

} // namespace

int hexValue(std::string_view twoChars) {
    const std::string t = text::trim(twoChars);
    if (t.size() != 2)
        return -1;
    int value = 0;
    for (const char c : t) {
        const int digit = text::hexDigit(c);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

std::string urlDecodeUtf8(std::string_view input) {
    const std::string replaced = text::replace(input, "+", " ");
    const U32 s = text::toU32(replaced);
    const auto firstPos = s.find(U'%');
    if (s.size() < 3 || firstPos == U32::npos)
        return replaced;
    const long first = static_cast<long>(firstPos);
    const long last = static_cast<long>(s.rfind(U'%'));
    const long size = static_cast<long>(s.size());

    U32 out;
    int mode = -1; // -1 undecided, -2 only two-byte sequences so far, 1 UTF-8, 0 GBK
    long k = first;
    while (k <= last) {
        if (s[k] != U'%') {
            out += s[k++];
            continue;
        }
        const int v = hexAt(s, k + 1);
        if (v >= 32 && v <= 127) {
            out += static_cast<char32_t>(v);
            k += 3;
            continue;
        }
        if (v < 32) {
            ++k; // the "%" alone is dropped
            continue;
        }
        k += 2; // on the lead's last digit
        const int cls = leadClass(v);
        if (mode == -1 || mode == -2) {
            int d = 0;
            if (cls >= 0) {
                d = 1;
                for (int j = 0; j <= cls; ++j) {
                    const int b = hexAt(s, k + 3 * j + 2);
                    if (b < 128 || b > 191) {
                        d = 0;
                        break;
                    }
                }
                if (d == 1 && cls == 0)
                    d = -2;
            }
            if (mode == -2 && (d == 0 || d == 1)) {
                out.clear();
                k = first;
                mode = d;
                continue;
            }
            mode = d;
        }
        if (mode == 1) {
            if (cls >= 0) {
                long value = (v - kLeadTable[cls]);
                for (int j = 0; j <= cls; ++j)
                    value *= 64;
                bool complete = true;
                for (int j = 0; j <= cls; ++j) {
                    const int b = hexAt(s, k + 2);
                    k += 3;
                    if (b < 128 || b > 191) {
                        complete = false;
                        break;
                    }
                    long weight = 1;
                    for (int m = 0; m < cls - j; ++m)
                        weight *= 64;
                    value += (b - 128) * weight;
                }
                if (complete && value <= 65535)
                    out += static_cast<char32_t>(value);
            }
        } else {
            const int w = hexAt(s, k + 2);
            if (w > 0) {
                appendGbkChar(out, v * 256 + w);
                k += 3;
            } else if (k + 1 < size && s[k + 1] != U'%' && s[k + 1] < 0x80) {
                // A trail byte written as a literal character ("%B0A").
                appendGbkChar(out, v * 256 + static_cast<int>(s[k + 1]));
                k += 1;
            }
        }
        ++k;
    }
    // Whatever the walk did not consume stays as it is (the tail after the last escape).
    return text::fromU32(s.substr(0, first)) + text::fromU32(out) +
           text::fromU32(s.substr(std::min(k, size)));
}

std::string urlEncodeGbk(std::string_view input) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char32_t ch : text::toU32(input)) {
        if ((ch >= U'A' && ch <= U'Z') || (ch >= U'a' && ch <= U'z')) {
            out += static_cast<char>(ch);
            continue;
        }
        for (const char c : text::gbkBytesOf(ch)) {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

std::string parseBuyerName(std::string_view input) {
    std::string t = text::lcase(input);
    std::string_view mark = "nick=";
    const long p = text::inStr(input, "suid=");
    if (p > 0) {
        mark = "suid=";
        t = text::mid(t, p + 1);
    }
    return valueOfMark(t, mark, p > 0);
}

std::string parseOwnName(std::string_view input) {
    std::string t = text::lcase(input);
    std::string_view mark = "from_nick=";
    bool cutAtMark = false;
    const long tuid = text::inStr(input, "tuid=");
    if (text::inStr(t, "asker=wangwang") > 0 && tuid > 0) {
        mark = "tuid=";
        t = text::mid(t, tuid + 1);
        cutAtMark = true;
    } else {
        const long q = text::inStr(input, "from_nick=");
        if (q > 0) {
            t = text::mid(t, q + 1);
            cutAtMark = true;
        }
    }
    return urlDecodeUtf8(valueOfMark(t, mark, cutAtMark));
}

std::string extractBetween(std::string_view input, std::string_view startMark, std::string_view endMark) {
    std::string t = text::lcase(input);
    const long end = text::inStr(t, endMark);
    if (end == 0 || endMark.empty())
        return {};
    return afterLastMark(text::left(t, end - 1), startMark);
}

bool readChatNames(Hwnd pane, std::string& buyer, std::string& own) {
    html::DocumentPtr document;
    if (servedProgram() == Program::Assistant) {
        for (int attempt = 0; attempt < 30 && !document; ++attempt) {
            loop::doEvents();
            document = getIeDocument(pane);
            if (!document) {
                loop::doEvents();
                loop::sleepNoPump(1);
            }
        }
    } else {
        document = getIeDocument(pane);
    }
    if (!document)
        return false;
    const auto frames = document->getElementsByTagName("IFRAME");
    if (!frames.empty() && text::lcase(frames[0].id()) == "contentiframe") {
        const std::string decoded = urlDecodeUtf8(frames[0].src());
        buyer = parseBuyerName(decoded);
        own = parseOwnName(decoded);
    }
    return true;
}

} // namespace qzn::shared
