#include "desktoptools/lock/LockRules.h"

#include "desktoptools/lock/LockPassword.h"
#include "platform/text/Chars.h"

#include <limits>

namespace qzn::lock {
namespace {

// Text > "0" compared by character codes: not empty, not "0", and not beginning with a
// character below "0".
bool sortsAfterZero(const std::u32string& s) {
    if (s.empty())
        return false;
    return s[0] > U'0' || (s[0] == U'0' && s.size() > 1);
}

} // namespace

NewPasswordCheck checkNewPassword(std::string_view text1, std::string_view text2) {
    const std::u32string a = text::toU32(text::trim(text1));
    const std::u32string b = text::toU32(text::trim(text2));
    NewPasswordCheck r;
    if (!sortsAfterZero(a) || !sortsAfterZero(b)) {
        r.message = kMsgNoPassword;
    } else if (a.size() < 3 || b.size() < 3) {
        r.message = kMsgTooShort;
        r.clearText1 = true;
    } else if (a != b) {
        r.message = kMsgMismatch;
        r.clearText1 = true;
        r.clearText2 = true;
    } else {
        r.ok = true;
    }
    return r;
}

UnlockCheck::Answer UnlockCheck::check(std::string_view reference, std::string_view entry) {
    if (entry.empty())
        return {Outcome::Empty, kMsgEmptyEntry};
    if (matchesReference(reference, entry))
        return {Outcome::Right, {}};
    return wrong();
}

UnlockCheck::Answer UnlockCheck::wrong() {
    Answer a{Outcome::Wrong, m_wrongCount < 3 ? kMsgWrongEntry : kMsgWrongTooOften};
    if (m_wrongCount < std::numeric_limits<std::int16_t>::max())
        ++m_wrongCount;
    return a;
}

} // namespace qzn::lock
