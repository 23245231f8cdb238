#pragma once
// The lock's rules on texts: the checks of a new password and the answer to an unlock entry,
// with the messages the forms show.

#include <cstdint>
#include <string>
#include <string_view>

namespace qzn::lock {

inline constexpr const char* kProgramTitle = "挂机锁";

inline constexpr const char* kMsgNoPassword = "对不起！请先设置您的密码！";
inline constexpr const char* kMsgTooShort = "为了不被别人轻易破解！密码长度最小3位";
inline constexpr const char* kMsgMismatch = "对不起！密码两次输入不一致！请重新输入！";
// A stored reference that carries the hash's marker but cannot be read: the lock is not made
// with it (no password could leave it); a new password is asked for.
inline constexpr const char* kMsgDamagedPassword = "保存的密码已损坏！请重新设置您的密码！";
// Hashing the password failed (out of memory): the lock is not made.
inline constexpr const char* kMsgHashFailed = "对不起！密码无法保存，请重试！";

inline constexpr const char* kMsgEmptyEntry = "密码不能为空!";
inline constexpr const char* kMsgWrongEntry = "密码不正确！！";
inline constexpr const char* kMsgWrongTooOften = "密码输入错误超过3次，请你不要非法尝试！";

// The lock command's checks 1 to 3 on a and b (each trimmed first).
struct NewPasswordCheck {
    bool ok = false;
    std::string message; // for Label4; empty when ok
    bool clearText1 = false;
    bool clearText2 = false;
};
NewPasswordCheck checkNewPassword(std::string_view text1, std::string_view text2);

// The answers to unlock entries of one run. wrongCount grows with each wrong entry and stays
// at its largest value instead of wrapping.
class UnlockCheck {
public:
    enum class Outcome { Empty, Wrong, Right };
    struct Answer {
        Outcome outcome = Outcome::Empty;
        std::string message; // for passcuwu; empty for a right entry
    };
    // The entry as typed, against the reference value.
    Answer check(std::string_view reference, std::string_view entry);
    // A wrong entry's answer (also for a failure during the unlock).
    Answer wrong();
    std::int16_t wrongCount() const { return m_wrongCount; }
    void setWrongCount(std::int16_t count) { m_wrongCount = count; }

private:
    std::int16_t m_wrongCount = 0;
};

} // namespace qzn::lock
