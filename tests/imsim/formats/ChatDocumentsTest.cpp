#include "imsim/ChatDocuments.h"

#include <gtest/gtest.h>

namespace qzn::imsim {
namespace {

struct AddressCase {
    const char* name;
    const char* buyer;
    const char* seller;
    FrameKeys keys;
    const char* query; // the address after "?"
};

TEST(FrameAddress, CarriesTheAccountsUnderTheKeysAsked) {
    FrameKeys utf8;
    FrameKeys gbk;
    gbk.encoding = AccountEncoding::Gbk;
    FrameKeys wangwang;
    wangwang.suid = wangwang.tuid = wangwang.asker = true;
    FrameKeys suidOnly;
    suidOnly.suid = suidOnly.tuid = true;
    FrameKeys twice;
    twice.sellerEncodedTwice = true;
    const AddressCase cases[] = {
        {"plain", "tb_buyer1", "mystore", utf8, "nick=tb_buyer1&from_nick=mystore&site=cntaobao"},
        {"utf8", "中", "a b", utf8, "nick=%E4%B8%AD&from_nick=a%20b&site=cntaobao"},
        {"gbk", "中", "a&b", gbk, "nick=%D6%D0&from_nick=a%26b&site=cntaobao"},
        {"wangwang", "Buyer", "shop", wangwang,
         "suid=Buyer&nick=Buyer&from_nick=shop&tuid=shop&site=cntaobao&asker=wangwang"},
        {"no asker", "b", "s", suidOnly, "suid=b&nick=b&from_nick=s&tuid=s&site=cntaobao"},
        {"seller twice", "b", "中", twice, "nick=b&from_nick=%25E4%25B8%25AD&site=cntaobao"},
    };
    for (const AddressCase& c : cases) {
        std::string address = frameAddress(c.buyer, c.seller, c.keys);
        ASSERT_NE(address.find('?'), std::string::npos) << c.name;
        EXPECT_EQ(address.substr(address.find('?') + 1), c.query) << c.name;
    }
}

TEST(PaneDocuments, EscapeTheTextAndKeepLineBreaks) {
    std::string html = messagePaneHtml({{"a\"b", "x<y> & z\r\nnext\nlast"}});
    EXPECT_NE(html.find("SendID=\"cntaobaoa&quot;b\""), std::string::npos) << html;
    EXPECT_NE(html.find(">x&lt;y&gt; &amp; z<br>next<br>last</div>"), std::string::npos) << html;

    std::string frame = framePaneHtml("http://h/p?nick=a&from_nick=b");
    EXPECT_NE(frame.find("<iframe id=\"contentiframe\" src=\"http://h/p?nick=a&amp;from_nick=b\""),
              std::string::npos)
        << frame;
}

} // namespace
} // namespace qzn::imsim
