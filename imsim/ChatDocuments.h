#pragma once
// The HTML the IM client's browser panes hold: the message pane (one element per message,
// marked with its sender) and the pane whose frame "contentiframe" carries the two accounts
// in its address.

#include <string>
#include <string_view>
#include <vector>

namespace qzn::imsim {

// One message of a conversation, as the message pane shows it.
struct ChatMessage {
    std::string sender; // the sender's account
    std::string text;   // may hold line breaks
};

// How the accounts are percent-encoded in the frame address.
enum class AccountEncoding { Utf8, Gbk };

// Which keys the frame address carries besides "nick=" and "from_nick=".
struct FrameKeys {
    bool suid = false;  // "suid=" with the buyer's account
    bool tuid = false;  // "tuid=" with the seller's account
    bool asker = false; // "asker=wangwang"
    AccountEncoding encoding = AccountEncoding::Utf8;
    bool sellerEncodedTwice = false; // the seller's values percent-encoded a second time
};

// Percent-encodes a UTF-8 text from its UTF-8 or GBK bytes: letters, digits and "-_.~" stay,
// every other byte becomes "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view utf8, AccountEncoding encoding);

// The address of the frame "contentiframe" for a chat between buyer and seller.
std::string frameAddress(std::string_view buyer, std::string_view seller, const FrameKeys& keys);

// The message pane's document: one div per message with SendID "cntaobao" + sender, holding
// the HTML-escaped text with "<br>" where the text has line breaks.
std::string messagePaneHtml(const std::vector<ChatMessage>& messages);

// The second pane's document: the frame "contentiframe" with the given address.
std::string framePaneHtml(std::string_view address);

} // namespace qzn::imsim
