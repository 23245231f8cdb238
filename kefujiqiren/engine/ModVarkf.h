#pragma once
// The robot's memory: program-wide state that the engine, the main window and the dialogs
// share for the whole run, and the program's one random generator.

#include "platform/desktop/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qzn::engine {

using Hwnd = qzn::desktop::Hwnd;

// The settings row of qzn_setting. Its tenth column, "自动发送", goes into runState instead.
struct RobotSettings {
    std::string sellerAccount;       // "客服卖家账号"
    std::string greeting;            // "随机打招呼"
    std::int16_t poorLimit = 0;      // "匹配不理想次数"
    std::string poorReply;           // "匹配不理想后说"
    std::int16_t regreetMinutes = 0; // "再主动打招呼间隔分钟"
    std::string regreetText;         // "再打招呼时说"
    std::int16_t maxAutoReplies = 0; // "自动聊最大次数"
    std::string closingLine;         // "结束语"
    std::int16_t approvedOnly = 0;   // "启用审核通过的": 1 = match approved entries only
};

// One buyer of the per-buyer table.
struct BuyerSlot {
    std::string buyerName;
    std::int16_t poorCount = 0;
    std::int64_t limitTime = 0; // epoch milliseconds (local time) when the poor-match limit was passed
    Hwnd chatWindow = 0;
    std::string lastReply = "0";
};

inline constexpr int kBuyerSlots = 101; // slots 0 to 100

// The built-in random replies used when qzn_rnd has no rows.
inline const std::vector<std::string> kBuiltinRandomReplies = {"恩？", "哦", "是吧"};

struct RobotMemory {
    RobotSettings settings;
    std::int16_t runState = 0;          // 1 while the full-automatic robot runs; tests compare with 1 only
    std::int16_t workMode = 0;          // 0 manual, 1 semi-automatic, 2 full-automatic
    std::int16_t keywordTestActive = 0; // -1 while a keyword test asks the knowledge base
    std::string replyHeader;
    std::vector<std::string> randomReplies;
    std::array<BuyerSlot, kBuyerSlots> buyerSlots{};
    std::int16_t buyerCount = 0;
    std::string curBuyerName;
    std::string curOwnName;
    Hwnd attachedChatHwnd = 0;
    std::string connString;
    std::string iniPath;
    // The program's one generator: not seeded at start, so a run repeats its draws until the
    // first reseed (after a knowledge search that found nothing).
    std::mt19937 random;
};

// The one memory of the program.
RobotMemory& memory();
// Back to the start values (tests; the program never calls it).
void resetMemory();

// Every slot back to its start value, limitTime = nowEpochMs; buyerCount = 0.
void clearBuyerSlots(std::int64_t nowEpochMs);

// The one writer of runState outside tests: each change is told to the listener (the main
// window, whose start and stop buttons follow it).
void setRunState(std::int16_t state);
void setRunStateListener(std::function<void(std::int16_t)> listener);

// Reseeds the generator from the clock of the loop (real time in the program, virtual in tests).
void reseedRandomFromClock();
// A uniform index into a list of count entries, every entry the first included; -1 when count <= 0.
int drawRandomIndex(int count);
// A random reply drawn uniformly from randomReplies; empty text while the list is empty.
std::string drawRandomReply();

} // namespace qzn::engine
