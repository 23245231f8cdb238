#pragma once
// Parsed HTML documents: the browser document object model that the programs walk, read from a
// snapshot of a page's HTML (a chat pane's document, a page fetched over HTTP).
//
// Rules the programs rely on:
// - Tag names are reported upper-case, as the browser does ("IFRAME", "DIV"); lookups by tag
//   name ignore case.
// - Attribute names ignore case ("SendID" and "sendid" are one attribute); values keep theirs.
// - Text is UTF-8 everywhere; a document in GBK is converted when it is parsed.
// - innerText follows the browser for the cases in use: the text of all descendants; "<br>" is a
//   line break ("\n"); a block element (div, p, table rows, list
//   items, headings ...) starts and ends on its own line, without doubling breaks and without a
//   break at the very start or end; table cells of one row are separated by a tab;
//   script, style, textareas, selects and elements styled "display:none" give no text; runs of
//   white space collapse to one blank except inside pre and textarea.
// - A Document is shared: copies of its handle see the same tree; an Element keeps its node
//   alive on its own.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qzn::html {

struct Node;
class Document;
using DocumentPtr = std::shared_ptr<Document>;

// A handle on one element node; cheap to copy; an empty handle answers empty text everywhere.
class Element {
public:
    Element() = default;

    bool isNull() const { return !m_node; }
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const Element& other) const { return m_node == other.m_node; }

    std::string tagName() const; // upper-case, "DIV"
    std::string id() const;      // the "id" attribute

    bool hasAttribute(std::string_view name) const;
    // The attribute's value; nullopt when the element lacks it.
    std::optional<std::string> attribute(std::string_view name) const;
    void setAttribute(std::string_view name, std::string_view value);
    void removeAttribute(std::string_view name);
    // Every attribute in source order, names lower-case.
    std::vector<std::pair<std::string, std::string>> attributes() const;

    std::string innerText() const;
    std::string innerHTML() const;
    std::string outerHTML() const;
    // Replaces the children with the parsed fragment (as the browser's innerHTML setter).
    void setInnerHTML(std::string_view html);
    // Adds the parsed fragment after the last child.
    void appendHTML(std::string_view html);

    // Form value: an input's "value" attribute, a textarea's text, a select's chosen option.
    std::string value() const;
    void setValue(std::string_view value);

    std::string href() const; // an anchor's "href", as written
    std::string src() const;  // a frame's or image's "src", as written

    Element parent() const;
    std::vector<Element> children() const; // element children only
    // Descendants in document order; "*" or empty gives all of them.
    std::vector<Element> getElementsByTagName(std::string_view tag) const;

    // Simulated click on a parsed document: nothing runs; true when the element exists.
    bool click() const { return m_node != nullptr; }

private:
    friend class Document;
    friend struct DocumentAccess;
    explicit Element(std::shared_ptr<Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<Node> m_node;
};

// An anchor of the document (the browser's links collection: "a" and "area" with an href).
struct Link {
    Element element;
    std::string text; // innerText
    std::string href;
};

class Document {
public:
    // Parses HTML in the given bytes. The charset comes from the HTTP header's value when given
    // (a "Content-Type" value or a bare charset name), else from the document's meta, else from
    // a byte-order mark, else UTF-8 when the bytes are valid UTF-8, else GBK.
    static DocumentPtr parse(std::string_view bytes, std::string_view httpContentType = {});
    // Parses text already in UTF-8.
    static DocumentPtr parseUtf8(std::string_view html);

    // The charset the bytes were read in, lower-case ("utf-8", "gbk").
    const std::string& charset() const { return m_charset; }

    Element documentElement() const; // HTML
    Element head() const;
    Element body() const;

    // Every element in document order (the browser's "all" collection), HTML first.
    std::vector<Element> all() const;
    Element getElementById(std::string_view id) const; // first in document order
    std::vector<Element> getElementsByTagName(std::string_view tag) const;
    std::vector<Link> links() const;
    // The first link whose text, blanks trimmed, equals text.
    Element linkByText(std::string_view text) const;

    std::string title() const;
    std::string bodyText() const; // body's innerText
    std::string bodyHTML() const; // body's innerHTML
    // The whole document serialised, with a doctype when the source had one.
    std::string html() const;

    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

private:
    Document();
    friend struct DocumentAccess;
    std::shared_ptr<Node> m_root; // the document node
    std::string m_charset = "utf-8";
    std::string m_doctype;
};

} // namespace qzn::html
