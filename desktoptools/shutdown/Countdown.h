#pragma once
// The count-down of the timed shutdown, apart from its form: the chosen hours as seconds, a
// count of seconds from the start, what each 1-second tick does (the label's minutes, or the
// one shutdown request when the count reaches the target), and cancel.

#include <cstdint>
#include <string>
#include <string_view>

namespace qzn::shutdown {

inline constexpr const char* kProgramTitle = "工程1";
inline constexpr const char* kMsgNoTime = "请先设置关机的时间";
// The command lines, blanks exactly as the tool has always written them.
inline constexpr const char* kShutdownCommand = "shutdown -s -f  -t   58 ";
inline constexpr const char* kAbortCommand = "shutdown  -a";

class Countdown {
public:
    // The start button with the hour text: false (the form stays idle) for a text that is empty,
    // not numeric, or whose seconds do not fit 32 bits.
    bool start(std::string_view hoursText);

    struct Tick {
        bool shutdown = false; // ask for the shutdown now; the label stays
        std::int32_t minutes = 0;
        std::string label; // when not shutdown
    };
    // One tick of the 1-second timer.
    Tick tick();
    void cancel();

    bool counting() const { return m_counting; }
    std::int32_t shutdownSeconds() const { return m_shutdownSeconds; }
    std::int32_t tickCount() const { return m_tickCount; }

    // "离暮钟时间还剩：" minutes " 分钟", the minutes rounded with halves to the even number.
    static std::int32_t minutesLeft(std::int32_t shutdownSeconds, std::int32_t tickCount);
    static std::string labelText(std::int32_t minutes);

private:
    std::int32_t m_shutdownSeconds = 0;
    std::int32_t m_tickCount = 1;
    bool m_counting = false;
};

} // namespace qzn::shutdown
