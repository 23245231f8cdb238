#pragma once
// The full-automatic reply road and reply delivery.
//
// A new buyer chat window starts the road (onChatWindowCreated): the window is recognised by
// its class, its title and its tab child, the buyer is remembered, the newest message is read
// and answered (fixed replies, the knowledge base, or a random reply counted as a poor match),
// the per-buyer poor-match limit is applied and the reply is delivered (sendReply): clipboard,
// Ctrl+V, Alt+S, then the window is closed and the exchange logged.
//
// Deliveries never interleave. They share the clipboard, the foreground window and the keyboard,
// and their waits pump messages, so whatever could start another delivery goes through
// runAfterDelivery: the shell notices (a chat window created or activated), the main window's
// Timer2 and TimerWebSearch ticks, and the phrase page's paste (from TimerPaste). A task runs at
// once when no delivery is under way, and otherwise is held and run, in arrival order, once the
// delivery has finished.
//
// The paste and send keys go only to the chat window the delivery is for: right before Ctrl+V
// and again right before Alt+S that window must be the foreground window with the keyboard
// focus inside it. When it is not, the delivery brings it forward again a few times; when it
// still is not, nothing more is typed, the log says so and, in full-automatic work, the buyer's
// slot keeps the window and the reply for the idle follow-up.

#include "kefujiqiren/engine/ModVarkf.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qzn::engine {

// Fixed texts of the road.
inline constexpr std::string_view kShakeMark = "对方向您发送了一个振屏";
inline constexpr std::string_view kShakeReply = "汗的嘞，我恐振的哟~~~/:% ?";
inline constexpr std::string_view kAnimationMark1 = "点此播放";
inline constexpr std::string_view kAnimationMark2 = "传情动漫";
inline constexpr std::string_view kAnimationReply = "/:069 是不是给我发了个动漫？我这里播不了的呢。~~~ ";
inline constexpr std::string_view kNoAnswerPrefix = "/:>_<";
inline constexpr std::string_view kEmptyReply = "/:810";
inline constexpr std::string_view kErrorReply = "/:802";
inline constexpr std::string_view kGoodbyeWords = "88|886|再见|拜拜";
inline constexpr std::string_view kSignature = "\r\n（本条消息由->青禾宝智能客服助手<-发送）";

// The line written to the log when a delivery stops because its chat window lost the keyboard.
inline constexpr std::string_view kNotSentLog = "【未发送】聊天窗口已不在前台或已关闭：";

// The road for one new top-level window (a shell notice "window created").
void onChatWindowCreated(Hwnd hwnd);

// When the full-automatic robot starts working (the start button, or the mode picked while the
// robot runs): the buyer chat windows of the seller account that opened while it did not work and
// whose newest message is the buyer's go through the road, one after the other, as if they had
// just opened. Their "window created" notices came while the robot did not act on them, and no
// other notice comes for them. Nothing happens unless the robot runs in full-automatic mode with
// the main window visible. A window whose road is under way, or that no longer waits (closed,
// or answered meanwhile) when its turn comes, is left alone.
void answerWaitingChats();

// True when hwnd is a buyer chat window of the seller account: class "StandardFrame", a title
// that matchChatTitle accepts, a direct child "SuperTabCtrl". Records it as the current chat
// window (kind 1); buyer receives the buyer's account.
bool isBuyerChatWindow(Hwnd hwnd, std::string& buyer, const std::string& account);

// The title must end with the account, and the first case-exact occurrence of the account must
// be that ending; buyer is then the title before it less the three separator characters.
bool matchChatTitle(std::string_view title, std::string& buyer, std::string_view account);

// Adds the buyer to the per-buyer table when absent. A new buyer starts with a clean slot, also
// when the table is full and slot 100 is taken over.
void rememberBuyer(const std::string& buyer);
// The buyer's slot (exact account), -1 when absent.
std::int16_t findBuyerSlot(std::string_view buyer);

// The reply to the buyer's newest message in hwnd; message receives that message.
std::string answerLatestMessage(Hwnd hwnd, const std::string& buyer, std::string& message);
// The same; header receives the log's reply header as it stood right after this message's.
std::string answerLatestMessage(Hwnd hwnd, const std::string& buyer, std::string& message,
                                std::string& header);

// The log's message line for a buyer's message (chat text escaped).
std::string buildMessageLine(std::string_view buyer, std::string_view message);
// Sets replyHeader from the message line, the seller account and the time now; leaves it alone
// while a keyword test runs.
void buildReplyHeader(const std::string& messageLine);
// The signature when the message is exactly one of the goodbye words, else empty text.
std::string goodbyeSignature(std::string_view message);

// The reply with every blank (U+0020) removed.
std::string removeBlanks(std::string_view reply);
// The failure log line for a buyer who passed the poor-match limit now.
std::string failLogLine(std::string_view buyer);

// Why a delivery ended.
enum class Delivery {
    Sent,        // pasted, and sent unless in manual mode
    NoClipboard, // the clipboard could not be taken; nothing typed
    NotPasted,   // the window lost the keyboard before Ctrl+V
    NotSent,     // pasted, but the window lost the keyboard before Alt+S
};

// Delivers the reply into the chat window (its handle as decimal text); in full-automatic mode
// with the robot running it then closes the window, notes the reply in the buyer's slot,
// restarts Timer2 and logs the exchange.
Delivery sendReply(std::string_view window, const std::string& buyer, const std::string& reply);

// True from the start of a delivery until every task held during it has run.
bool deliveryBusy();
// Runs the task now, or after the delivery under way (and the tasks held before it).
void runAfterDelivery(std::function<void()> task);

// True while a reply road or a delivery is under way, or a task held for after a delivery waits.
bool robotBusy();
// Runs the task now when the robot is not busy, else once it no longer is, one after the other
// in arrival order. For a task that waits in a loop of its own (a modal box): run inside a road's
// waits, it would hold that road, and every notice held behind its delivery, until it returns.
void runWhenRobotIdle(std::function<void()> task);

// Marks a delivery: callers that activate a window and then deliver into it hold this for the
// whole stretch, so nothing is typed elsewhere in between.
class DeliveryScope {
public:
    DeliveryScope();
    ~DeliveryScope();
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

// Forgets held tasks, tasks waiting for the robot to be idle and delivery state (tests).
void resetDeliveryState();

} // namespace qzn::engine
