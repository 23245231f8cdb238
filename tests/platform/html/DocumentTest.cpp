/*
 * Exercises the parsed HTML model. Document builds a tree from UTF-8 text, or from raw bytes plus
 * an optional content type, and Element handles read and change tags, attributes, text, markup and
 * form values in that tree. The tests check that the parser supplies missing HTML, HEAD, BODY and
 * TBODY elements and repairs bad nesting. They also check that text follows browser layout rules,
 * that the charset comes from the header, a meta tag or a guess, and that Element handles stay
 * usable after the Document pointer is gone. ParsedPage wraps a Document for reads and writes by
 * id.
 */
#include "platform/html/Document.h"
#include "platform/html/Page.h"

#include <gtest/gtest.h>

using qzn::html::Document;
using qzn::html::Element;
using qzn::html::ParsedPage;

namespace {

// The message pane of a chat window: messages by SendID, the seller's answer last.
const char* const kChatPane = R"(<html><head><title>chat</title></head><body>
<div id=msgs>
  <div SendID="cntaobaobuyer1" class=msg>hello<br>second   line</div>
  <div sendid="cntaobaoseller">welcome</div>
  <DIV SENDID="cntaobaobuyer1"><p>how much?</p><p>and <b>shipping</b></p></DIV>
  <div sendid="cntaobaoseller">50</div>
</div>
<iframe id="contentiframe" src="http://x/?nick=a&amp;from_nick=b"></iframe>
<a href="/given">给他人的评价</a> <a href='/from'> 来自卖家的评价 </a><a name=anchor>no href</a>
<input type=hidden id=txtChatSend value="phrase">
</body></html>)";

TEST(Document, EnumeratesAllElementsInDocumentOrderWithUpperCaseTags) {
    // The fragment has no html, head or body tags, yet the list starts HTML, HEAD, BODY because
    // the parser inserts them. all() then walks depth-first: P, its descendants B and I, then the
    // sibling SPAN.
    auto doc = Document::parseUtf8("<p>a<b>b<i>c</i></b></p><span>d</span>");
    std::vector<std::string> tags;
    for (const auto& e : doc->all())
        tags.push_back(e.tagName());
    EXPECT_EQ(tags, (std::vector<std::string>{"HTML", "HEAD", "BODY", "P", "B", "I", "SPAN"}));
}

TEST(Document, AttributesIgnoreNameCaseAndFindMessagesBySender) {
    auto doc = Document::parseUtf8(kChatPane);
    std::string last;
    int count = 0;
    for (const auto& e : doc->all()) {
        // The pane spells the attribute SendID, sendid and SENDID, so matching the first and third
        // message divs shows that name lookup ignores case. The value itself is compared exactly.
        if (e.tagName() == "DIV" && e.attribute("SendID") == "cntaobaobuyer1") {
            last = e.innerText();
            ++count;
        }
    }
    EXPECT_EQ(count, 2);
    // P is a block element, so a newline separates the two paragraphs. B is inline and joins its
    // line.
    EXPECT_EQ(last, "how much?\nand shipping");
    // Index 0 is the msgs container, so index 1 is the first message div. Tag lookup also ignores
    // case, since "div" finds the upper-case DIV.
    auto first = doc->getElementsByTagName("div")[1];
    EXPECT_EQ(first.attribute("SENDID"), "cntaobaobuyer1");
    EXPECT_EQ(first.attribute("sendId"), first.attribute("sendid"));
    // A missing attribute is an empty optional, not an empty string.
    EXPECT_FALSE(first.attribute("missing").has_value());
}

TEST(Document, FindsByIdAndTagAndReadsFrameLinksAndInputs) {
    auto doc = Document::parseUtf8(kChatPane);
    auto frames = doc->getElementsByTagName("IFRAME");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].tagName(), "IFRAME");
    EXPECT_EQ(frames[0].src(), "http://x/?nick=a&from_nick=b"); // entities decoded, as the browser does
    EXPECT_EQ(doc->getElementById("txtChatSend").value(), "phrase");
    // A missed id gives a null Element rather than failing, and calls on it such as innerText
    // return empty results.
    EXPECT_TRUE(doc->getElementById("nothere").isNull());
    EXPECT_EQ(doc->getElementById("nothere").innerText(), "");

    auto links = doc->links();
    ASSERT_EQ(links.size(), 2u); // an anchor without href is no link
    EXPECT_EQ(links[0].text, "给他人的评价");
    EXPECT_EQ(links[1].href, "/from");
    // The anchor's text has spaces around it, yet the lookup by the bare text still finds it.
    EXPECT_EQ(doc->linkByText("来自卖家的评价").href(), "/from");
    EXPECT_EQ(doc->title(), "chat");
}

TEST(Document, InnerTextFollowsTheBrowserRules) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Whitespace runs collapse and the ends are trimmed. BR and block boundaries give one newline,
    // cells are joined by tab and rows by newline, and PRE keeps its spaces. Script, style,
    // textarea and display:none content (matched in any case) contribute nothing.
    const Case cases[] = {
        {"a<br>b", "a\nb"},
        {"a<br><br>b", "a\n\nb"},
        {"  lots   of \n white  ", "lots of white"},
        {"x<div>block</div>y", "x\nblock\ny"},
        {"<div><div>nested</div></div><div>next</div>", "nested\nnext"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a\tb\nc"},
        {"<pre>  keep\n  this</pre>", "  keep\n  this"},
        {"a<script>var x=1;</script><style>p{}</style>b", "ab"},
        {"shown<span style='DISPLAY: none'>hidden</span><textarea>t</textarea>", "shown"},
        {"&lt;tag&gt; &amp; 中文", "<tag> & 中文"},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto doc = Document::parseUtf8(c.html);
        EXPECT_EQ(doc->bodyText(), c.text) << c.html;
    }
}

TEST(Document, InnerHtmlReadAndReplace) {
    auto doc = Document::parseUtf8("<div id=showPC><b>old</b></div><div id=after>x</div>");
    auto pc = doc->getElementById("showPC");
    // Only the children are serialised, not the DIV's own tag.
    EXPECT_EQ(pc.innerHTML(), "<b>old</b>");
    pc.setInnerHTML(
        "<table width='900px'><tr><td width=\"100%\">1 &amp; <font color=red>2</font></td></tr></table>");
    // The new markup is parsed in place. TBODY is added between TABLE and TR, every attribute
    // value is written back in double quotes, and &amp; stays escaped in text.
    EXPECT_EQ(pc.innerHTML(), "<table width=\"900px\"><tbody><tr><td width=\"100%\">1 &amp; <font "
                              "color=\"red\">2</font></td></tr></tbody></table>");
    EXPECT_EQ(pc.innerText(), "1 & 2");
    EXPECT_EQ(doc->getElementsByTagName("td").size(), 1u);
    // The rest of the document is untouched and later lookups see the new nodes.
    EXPECT_EQ(doc->getElementById("after").innerText(), "x");
    // The new FONT's parent is its TD, so the inserted nodes are linked into the tree and not just
    // held as text.
    EXPECT_EQ(doc->getElementsByTagName("font")[0].parent().tagName(), "TD");
    // Empty markup removes all children, and the removed TD no longer turns up in tag lookups.
    pc.setInnerHTML("");
    EXPECT_EQ(pc.innerHTML(), "");
    EXPECT_TRUE(doc->getElementsByTagName("td").empty());
}

TEST(Document, SerialisesEscapesAndRoundTrips) {
    auto doc = Document::parseUtf8(
        "<!DOCTYPE html><body><p title='a \"q\" &amp; b'>x&nbsp;&lt;y&gt;<br><img src=i.gif></p>"
        "<script>if (a < b) {}</script></body>");
    auto p = doc->getElementsByTagName("p")[0];
    // Quotes and & are escaped in attribute values, and < > and the non-breaking space as entities
    // in text. The void elements BR and IMG get no end tag.
    EXPECT_EQ(p.outerHTML(),
              "<p title=\"a &quot;q&quot; &amp; b\">x&nbsp;&lt;y&gt;<br><img src=\"i.gif\"></p>");
    // Parsing the serialised text again yields identical output, so one round trip reaches a fixed
    // point.
    auto again = Document::parseUtf8(doc->html());
    EXPECT_EQ(again->html(), doc->html());
    // rfind at position 0 tests that html() begins with the DOCTYPE the parser kept.
    EXPECT_EQ(doc->html().rfind("<!DOCTYPE html>", 0), 0u);
    // Script content is raw text, so its < is neither escaped on output nor read as a tag.
    EXPECT_EQ(doc->getElementsByTagName("script")[0].innerHTML(), "if (a < b) {}");
}

TEST(Document, FormValuesOfInputTextareaAndSelect) {
    auto doc = Document::parseUtf8(
        "<input id=i value=v><textarea id=t> a &lt;b&gt;</textarea>"
        "<select id=s><option>one</option><option value=2 selected>two</option></select>");
    EXPECT_EQ(doc->getElementById("t").value(), " a <b>");
    // A select's value is the value attribute of its selected option.
    EXPECT_EQ(doc->getElementById("s").value(), "2");
    // setValue stores plain text: the quotes here and the angle brackets below come back exactly
    // as given.
    doc->getElementById("i").setValue("new \"value\"");
    EXPECT_EQ(doc->getElementById("i").value(), "new \"value\"");
    doc->getElementById("t").setValue("<not markup>");
    EXPECT_EQ(doc->getElementById("t").value(), "<not markup>");
    doc->getElementById("s").setValue("one");
    EXPECT_EQ(doc->getElementById("s").value(), "one");
}

TEST(Document, CharsetFromHeaderMetaOrGuess) {
    const std::string gbkHello = "\xC4\xE3\xBA\xC3"; // 你好 in GBK
    struct Case {
        std::string bytes;
        std::string contentType;
        std::string charset;
    };
    const Case cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><p>" + gbkHello, "", "gbk"},
        {"<meta charset='GBK'><p>" + gbkHello, "", "gbk"},
        {"<p>" + gbkHello, "text/html; charset=GBK", "gbk"},
        {"<p>" + gbkHello, "gb18030", "gb18030"},
        {"<p>" + gbkHello, "", "gbk"}, // not UTF-8: read in the system code page
        {"<p>你好", "", "utf-8"},
        {"\xEF\xBB\xBF<p>你好", "", "utf-8"},
        {"<meta charset=gbk><p>你好", "text/html; charset=utf-8", "utf-8"}, // the header wins
    };
    for (const auto& c : cases) {
        auto doc = Document::parse(c.bytes, c.contentType);
        EXPECT_EQ(doc->charset(), c.charset) << c.bytes;
        // Every case must also decode to the same two characters, so each one checks decoding as
        // well as detection.
        EXPECT_EQ(doc->bodyText(), "你好") << c.bytes;
    }
}

TEST(Document, UndecodableBytesBecomeReplacementCharacters) {
    auto doc = Document::parse("<p>a\xFF"
                               "b</p>",
                               "text/html; charset=gbk");
    EXPECT_EQ(doc->bodyText(), "a\xEF\xBF\xBD"
                               "b");
}

TEST(Document, MalformedHtmlIsRepairedAsTheBrowserDoes) {
    auto doc = Document::parseUtf8("<div id=a><p>one<p>two<b>bold<i>both</b>italic</div></span><td>stray");
    EXPECT_EQ(doc->getElementsByTagName("p").size(), 2u);
    EXPECT_EQ(doc->getElementById("a").innerText(), "one\ntwobold"
                                                    "bothitalic");
    EXPECT_EQ(doc->bodyText(), "one\ntwobold"
                               "bothitalic\nstray");
    // Even empty input gets a body, so callers need not handle a missing one.
    auto empty = Document::parseUtf8("");
    EXPECT_FALSE(empty->body().isNull());
    EXPECT_EQ(empty->bodyText(), "");
    // The explicit length keeps the leading NUL, which a plain C string would cut off. Bytes that
    // are not UTF-8 still give a root element.
    auto binary = Document::parse(std::string("\0\x01<\xFE\xFF", 5));
    EXPECT_FALSE(binary->documentElement().isNull());
}

TEST(Document, ElementsOutliveTheirDocumentHandle) {
    Element e;
    {
        auto doc = Document::parseUtf8("<p id=x>kept</p>");
        // The Document pointer is destroyed at the brace, yet e still reads its text, so an
        // Element keeps its tree alive.
        e = doc->getElementById("x");
    }
    EXPECT_EQ(e.innerText(), "kept");
    EXPECT_TRUE(e.parent().parent().parent().isNull()); // body, html, then the document node
}

TEST(ParsedPage, ReadsAndWritesElementsById) {
    ParsedPage page(Document::parseUtf8(kChatPane));
    EXPECT_EQ(page.value("txtChatSend"), "phrase");
    EXPECT_FALSE(page.value("txtMyDelId").has_value());
    EXPECT_TRUE(page.setValue("txtChatSend", "x"));
    EXPECT_EQ(page.value("txtChatSend"), "x");
    // Attribute names through ParsedPage ignore case too, and the value comes back entity-decoded.
    EXPECT_EQ(page.attribute("contentiframe", "SRC"), "http://x/?nick=a&from_nick=b");
    EXPECT_TRUE(page.clickLink("来自卖家的评价"));
    EXPECT_FALSE(page.clickLink("没有"));
    // kChatPane has no showAlways element, so the call reports false.
    EXPECT_FALSE(page.setInnerHTML("showAlways", "<b>x</b>"));
    // The markup goes to the end of the body, as the last 9 characters of bodyText confirm.
    EXPECT_TRUE(page.appendHtml("<p id=tail>last line</p>"));
    EXPECT_EQ(page.innerText("tail"), "last line");
    EXPECT_EQ(page.bodyText()->substr(page.bodyText()->size() - 9), "last line");

    // With no document, queries give nothing and changes give false.
    ParsedPage none(nullptr);
    EXPECT_FALSE(none.bodyText().has_value());
    EXPECT_FALSE(none.appendHtml("x"));
}

} // namespace
