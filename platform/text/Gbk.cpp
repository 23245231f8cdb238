/*
 * Converts between UTF-8 and GBK through iconv. Converter owns one descriptor, and each thread
 * keeps one per direction; run resets its state and converts until the input ends or a character
 * fails. toGbk and fromGbk call run repeatedly, writing a replacement for the failing input,
 * skipping it and resuming. The single-character helpers use these conversions, while cutGbk walks
 * lead and trail bytes without converting.
 */
#include "platform/text/Gbk.h"

#include "platform/text/Chars.h"

#include <cerrno>
#include <iconv.h>

namespace qzn::text {
namespace {

// One converter per direction and thread; iconv_open is too costly to repeat per call.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; returns false when a character could not be taken, with
    // in/left moved to it.
    bool run(const char*& in, std::size_t& left, std::string& out) {
        // Null arguments put the descriptor back in its initial state, so nothing left by an
        // earlier failed call carries into this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char buf[256];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = iconv(m_cd, const_cast<char**>(&in), &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            // E2BIG only means buf is full; it has already been appended, so the loop goes on.
            // Other errors, such as an invalid or incomplete sequence, return with in pointing at
            // it.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

Converter& toGbkConverter() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
}

Converter& fromGbkConverter() {
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

// Length of the UTF-8 sequence that starts at s[0] (1 for a bad byte).
std::size_t utf8Length(const char* s, std::size_t left) {
    auto b = static_cast<unsigned char>(s[0]);
    // Classified by high bits: 110xxxxx gives 2, 1110xxxx 3, 11110xxx 4, anything else 1, and a
    // sequence cut short or with a bad continuation byte counts as one byte.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (n > left)
        return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

} // namespace

std::string toGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    Converter& c = toGbkConverter();
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    while (!c.run(in, left, out)) {
        out += '?';
        // The whole sequence is skipped, so a three-byte character GBK lacks gives one '?', not
        // three.
        std::size_t skip = utf8Length(in, left);
        in += skip;
        left -= skip;
    }
    return out;
}

std::string fromGbk(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    Converter& c = fromGbkConverter();
    const char* in = gbk.data();
    std::size_t left = gbk.size();
    while (!c.run(in, left, out)) {
        out += "\xEF\xBF\xBD";
        // A lead byte with a bad trail loses only itself, so an ASCII trail survives.
        ++in;
        --left;
    }
    return out;
}

bool isGbkLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

std::string gbkBytesOf(char32_t ch) {
    if (ch == U'?')
        return "?";
    std::string bytes = toGbk(fromChar(ch));
    return bytes;
}

std::optional<std::uint16_t> gbkCodeOf(char32_t ch) {
    std::string bytes = gbkBytesOf(ch);
    // One-byte results, ASCII and the '?' of a missing character alike, give none; bytes 0xB0 0xA1
    // would give 0xB0 * 256 + 0xA1 = 45217.
    if (bytes.size() != 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) * 256 +
                                      static_cast<unsigned char>(bytes[1]));
}

std::optional<char32_t> charOfGbkCode(std::uint16_t code) {
    if (!isGbkLeadByte(static_cast<unsigned char>(code >> 8)))
        return std::nullopt;
    char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    std::string out;
    Converter& c = fromGbkConverter();
    const char* in = bytes;
    std::size_t left = 2;
    if (!c.run(in, left, out))
        return std::nullopt;
    std::u32string chars = toU32(out);
    if (chars.size() != 1)
        return std::nullopt;
    return chars[0];
}

std::string_view cutGbk(std::string_view gbk, std::size_t maxBytes) {
    if (gbk.size() <= maxBytes)
        return gbk;
    std::size_t i = 0;
    while (i < maxBytes) {
        // A lead byte counts two only when a byte follows it, and the walk stops before a pair
        // that would cross the limit: "A", a pair, "B" cut to 2 bytes keeps only "A".
        std::size_t step = isGbkLeadByte(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size() ? 2 : 1;
        if (i + step > maxBytes)
            break;
        i += step;
    }
    return gbk.substr(0, i);
}

} // namespace qzn::text
