/*
 * Turns HTML into a tree of Node objects built from gumbo's parse and gives DOM-like access to it
 * through Document and Element. Document::parse settles the charset, converts the bytes to UTF-8
 * with the Charset helpers and hands them to parseUtf8. parseUtf8 copies gumbo's tree and then
 * frees gumbo's output, so the Node tree is the only copy. Nodes own their children and reach
 * their parent through a weak link. Element wraps one node, and each Element method does nothing
 * or returns an empty value when it has none. Reading back goes through serializeInto for HTML and
 * TextBuilder for innerText, while setInnerHTML and appendHTML reparse text in the element's own
 * context.
 */
#include "platform/html/Document.h"
#include "platform/html/Node.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <gumbo.h>

namespace qzn::html {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

std::string trimBlanks(std::string_view s) {
    auto isWs = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    std::size_t b = 0, e = s.size();
    while (b < e && isWs(s[b]))
        ++b;
    while (e > b && isWs(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// Known tags take gumbo's normalized name. For an unknown tag, gumbo_tag_from_original_text trims
// the source text "<My-Widget a=1>" down to its name, which is lowered to "my-widget".
std::string tagNameOf(const GumboElement& el) {
    if (el.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(el.tag);
    GumboStringPiece piece = el.original_tag;
    gumbo_tag_from_original_text(&piece);
    return lower(std::string_view(piece.data, piece.length));
}

// Copies a gumbo subtree recursively into fresh Nodes, each linked to the new parent node. This
// lets the tree outlive the gumbo output that the callers destroy right afterwards. Attribute
// names are lowered and values are kept as parsed.
std::shared_ptr<Node> convert(const GumboNode* g, const std::shared_ptr<Node>& parent) {
    auto n = std::make_shared<Node>();
    n->parent = parent;
    switch (g->type) {
    case GUMBO_NODE_DOCUMENT:
        n->kind = Node::Kind::Document;
        break;
    case GUMBO_NODE_ELEMENT:
    // A template is kept as an ordinary element, and its children are copied like any others.
    case GUMBO_NODE_TEMPLATE: {
        const auto& el = g->v.element;
        n->kind = Node::Kind::Element;
        n->tag = tagNameOf(el);
        for (unsigned i = 0; i < el.attributes.length; ++i) {
            auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
            n->attrs.emplace_back(lower(a->name), a->value);
        }
        for (unsigned i = 0; i < el.children.length; ++i)
            n->children.push_back(convert(static_cast<const GumboNode*>(el.children.data[i]), n));
        return n;
    }
    case GUMBO_NODE_COMMENT:
        n->kind = Node::Kind::Comment;
        n->text = g->v.text.text;
        return n;
    default: // text, CDATA, white space
        n->kind = Node::Kind::Text;
        n->text = g->v.text.text;
        return n;
    }
    // Only the document case breaks out of the switch, so only a document node reaches this loop
    // over its children.
    const auto& doc = g->v.document;
    for (unsigned i = 0; i < doc.children.length; ++i)
        n->children.push_back(convert(static_cast<const GumboNode*>(doc.children.data[i]), n));
    return n;
}

bool isVoid(const std::string& tag) {
    static const char* const tags[] = {"area",  "base",  "basefont", "bgsound", "br",    "col",
                                       "embed", "frame", "hr",       "img",     "input", "keygen",
                                       "link",  "meta",  "param",    "source",  "track", "wbr"};
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

bool isRawText(const std::string& tag) {
    return tag == "script" || tag == "style" || tag == "xmp" || tag == "iframe" || tag == "noembed" ||
           tag == "noframes" || tag == "plaintext" || tag == "noscript";
}

// The UTF-8 bytes C2 A0 (U+00A0) are written as &nbsp;. Attributes escape only '&' and '"', while
// text also escapes '<' and '>'. For example, the text a<b&c becomes a&lt;b&amp;c.
void escapeInto(std::string& out, std::string_view s, bool attribute) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
            out += "&nbsp;";
            ++i;
        } else if (attribute && c == '"')
            out += "&quot;";
        else if (!attribute && c == '<')
            out += "&lt;";
        else if (!attribute && c == '>')
            out += "&gt;";
        else
            out += c;
    }
}

// rawParent is true inside raw text elements such as script, so "if (a<b)" is written unescaped.
// Void elements get no children and no end tag. Every other element gets an end tag even when it
// is empty. Attribute values are always double-quoted.
void serializeInto(std::string& out, const Node& n, bool rawParent) {
    switch (n.kind) {
    case Node::Kind::Text:
        if (rawParent)
            out += n.text;
        else
            escapeInto(out, n.text, false);
        return;
    case Node::Kind::Comment:
        out += "<!--" + n.text + "-->";
        return;
    case Node::Kind::Document:
        for (const auto& c : n.children)
            serializeInto(out, *c, false);
        return;
    case Node::Kind::Element:
        break;
    }
    out += '<';
    out += n.tag;
    for (const auto& [name, value] : n.attrs) {
        out += ' ';
        out += name;
        out += "=\"";
        escapeInto(out, value, true);
        out += '"';
    }
    out += '>';
    if (isVoid(n.tag))
        return;
    bool raw = isRawText(n.tag);
    for (const auto& c : n.children)
        serializeInto(out, *c, raw);
    out += "</" + n.tag + ">";
}

// Both sides are lowered, because convert and setAttribute store names in lower case. The returned
// pointer points into attrs and stays valid only until attrs changes.
const std::string* findAttr(const Node& n, std::string_view name) {
    auto key = lower(name);
    for (const auto& a : n.attrs)
        if (a.first == key)
            return &a.second;
    return nullptr;
}

// Walks depth first in document order and leaves n itself out. An empty tag or "*" matches every
// element. Callers pass the tag already lowered.
void collect(const std::shared_ptr<Node>& n, const std::string& tag, std::vector<Element>& out) {
    for (const auto& c : n->children) {
        if (!c->isElement())
            continue;
        if (tag.empty() || tag == "*" || c->tag == tag)
            out.push_back(DocumentAccess::wrap(c));
        collect(c, tag, out);
    }
}

// A pre-order search that returns the first matching element below n. n itself is never tested.
std::shared_ptr<Node> findFirst(const std::shared_ptr<Node>& n,
                                const std::function<bool(const Node&)>& pred) {
    for (const auto& c : n->children) {
        if (!c->isElement())
            continue;
        if (pred(*c))
            return c;
        if (auto hit = findFirst(c, pred))
            return hit;
    }
    return nullptr;
}

// Joins the text of every descendant, skipping comments. Unlike innerText, it keeps script
// content, hidden elements and the original whitespace.
std::string textContent(const Node& n) {
    if (n.kind == Node::Kind::Text)
        return n.text;
    std::string out;
    for (const auto& c : n.children)
        if (c->kind != Node::Kind::Comment)
            out += textContent(*c);
    return out;
}

// --- innerText -------------------------------------------------------------------------------

bool isBlock(const std::string& t) {
    static const char* const tags[] = {
        "address", "article", "aside", "blockquote", "center",    "dd",         "details", "dialog",
        "dir",     "div",     "dl",    "dt",         "fieldset",  "figcaption", "figure",  "footer",
        "form",    "h1",      "h2",    "h3",         "h4",        "h5",         "h6",      "header",
        "hgroup",  "hr",      "li",    "main",       "menu",      "nav",        "ol",      "p",
        "pre",     "section", "table", "ul",         "tr",        "caption",    "thead",   "tbody",
        "tfoot",   "body",    "html",  "listing",    "plaintext", "xmp",        "legend",  "summary"};
    return std::find(std::begin(tags), std::end(tags), t) != std::end(tags);
}

bool isHidden(const Node& n) {
    static const char* const tags[] = {"script",   "style",    "head",    "title",   "template", "noscript",
                                       "textarea", "select",   "iframe",  "object",  "embed",    "meta",
                                       "link",     "frameset", "noembed", "noframes"};
    // Elements that render no text of their own are skipped with their whole subtree. The
    // innerText path never descends into them.
    if (std::find(std::begin(tags), std::end(tags), n.tag) != std::end(tags))
        return true;
    if (n.tag == "input")
        return true; // a form control has no text of its own
    if (findAttr(n, "hidden"))
        return true;
    // The style is tested with all whitespace removed and lowered, so "Display : None" hides the
    // element as well.
    if (auto* style = findAttr(n, "style")) {
        std::string s;
        for (char c : *style)
            if (!std::isspace(static_cast<unsigned char>(c)))
                s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (s.find("display:none") != std::string::npos)
            return true;
    }
    return false;
}

// Collapses whitespace into innerText. A run of blanks only sets m_space, which becomes one ' '
// before the next visible character, never at the start or right after '\n' or '\t'. A block edge
// only sets m_breakPending, written later as at most one '\n', so nested or empty blocks add no
// blank lines. For example, "  a \n b ", then a block edge, then "c" gives "a b\nc".
class TextBuilder {
public:
    void text(std::string_view s, bool preserve) {
        for (char c : s) {
            bool ws = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            // Inside pre, characters are copied as they are, except that '\r' is dropped. A
            // pending break is still written first.
            if (preserve) {
                flushBreaks();
                if (c != '\r')
                    put(c);
                continue;
            }
            if (ws) {
                m_space = true;
                continue;
            }
            flushBreaks();
            if (m_space && !m_out.empty() && m_out.back() != '\n' && m_out.back() != '\t')
                put(' ');
            m_space = false;
            put(c);
        }
    }
    void hardBreak() {
        flushBreaks();
        put('\n');
        m_space = false;
    }
    // Clearing m_space drops a blank just before a block edge. At the very start nothing is
    // pending, so the text never begins with '\n'.
    void requireBreak() {
        m_space = false;
        if (!m_out.empty())
            m_breakPending = true;
    }
    void tab() {
        flushBreaks();
        m_space = false;
        put('\t');
    }
    std::string result() const { return m_out; }

private:
    void put(char c) { m_out += c; }
    void flushBreaks() {
        if (m_breakPending && !m_out.empty() && m_out.back() != '\n')
            put('\n');
        m_breakPending = false;
    }
    std::string m_out;
    bool m_space = false;
    bool m_breakPending = false;
};

// A br gives '\n' at once, and two br tags give two. A td or th after an earlier cell among the
// same siblings is preceded by a tab, so <tr><td>a</td><td>b</td></tr> reads "a\tb". Block
// elements such as tr ask for a break before and after. Comments and hidden elements give nothing.
// pre, listing and xmp turn on whitespace preservation for their whole subtree.
void innerTextInto(TextBuilder& b, const Node& n, bool preserve) {
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        const auto& c = *n.children[i];
        if (c.kind == Node::Kind::Text) {
            b.text(c.text, preserve);
            continue;
        }
        if (!c.isElement() || isHidden(c))
            continue;
        if (c.tag == "br") {
            b.hardBreak();
            continue;
        }
        bool block = isBlock(c.tag);
        bool cell = c.tag == "td" || c.tag == "th";
        if (cell) {
            bool first = true;
            for (std::size_t k = 0; k < i; ++k)
                if (n.children[k]->isElement() && (n.children[k]->tag == "td" || n.children[k]->tag == "th"))
                    first = false;
            if (!first)
                b.tab();
        }
        if (block)
            b.requireBreak();
        innerTextInto(b, c, preserve || c.tag == "pre" || c.tag == "listing" || c.tag == "xmp");
        if (block)
            b.requireBreak();
    }
}

// Unknown names and html fall back to div as the context for a fragment.
GumboTag contextTag(const std::string& tag) {
    GumboTag t = gumbo_tag_enum(tag.c_str());
    if (t == GUMBO_TAG_UNKNOWN || t == GUMBO_TAG_HTML)
        return GUMBO_TAG_DIV;
    return t;
}

} // namespace

// --- free helpers -----------------------------------------------------------------------------

std::vector<std::shared_ptr<Node>> parseFragment(std::string_view html, const std::string& context) {
    // The context element decides how the fragment parses. A "<td>x" parsed with tr as its context
    // gives a td element, while under a div the stray td tag is dropped.
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = contextTag(context);
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    std::vector<std::shared_ptr<Node>> nodes;
    if (output) {
        // A fragment parses into an html element whose children are the fragment's nodes.
        auto root = convert(output->root, nullptr);
        // The moved nodes still have root as their parent, and root is freed on return. Callers
        // must therefore set parent themselves, as appendHTML does.
        nodes = std::move(root->children);
        gumbo_destroy_output(&options, output);
    }
    return nodes;
}

std::string serializeChildren(const Node& node) {
    std::string out;
    // Children of script, style and the other raw text elements are written unescaped, matching
    // serializeInto.
    bool raw = node.isElement() && isRawText(node.tag);
    for (const auto& c : node.children)
        serializeInto(out, *c, raw);
    return out;
}

std::string serializeNode(const Node& node) {
    std::string out;
    serializeInto(out, node, false);
    return out;
}

std::string innerTextOf(const Node& node) {
    // These three return their raw text, whitespace included, instead of the rendered form.
    if (node.isElement() && (node.tag == "textarea" || node.tag == "script" || node.tag == "style"))
        return textContent(node);
    TextBuilder b;
    innerTextInto(b, node, node.isElement() && node.tag == "pre");
    auto out = b.result();
    // A pending block break is never written at the end, because it is only flushed before further
    // output. So these trailing newlines come from br or preserved text.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// --- Element ---------------------------------------------------------------------------------

std::string Element::tagName() const {
    // Upper-cased like the DOM's tagName, which is why links() compares against "A" and "AREA".
    return m_node ? upper(m_node->tag) : std::string();
}

std::string Element::id() const {
    return attribute("id").value_or(std::string());
}

bool Element::hasAttribute(std::string_view name) const {
    return m_node && findAttr(*m_node, name);
}

std::optional<std::string> Element::attribute(std::string_view name) const {
    if (!m_node)
        return std::nullopt;
    if (auto* v = findAttr(*m_node, name))
        return *v;
    return std::nullopt;
}

void Element::setAttribute(std::string_view name, std::string_view value) {
    if (!m_node)
        return;
    // Lowering the name keeps findAttr able to find it. An existing attribute is changed in place,
    // so attribute order is kept; otherwise the new one is appended.
    auto key = lower(name);
    for (auto& a : m_node->attrs)
        if (a.first == key) {
            a.second = std::string(value);
            return;
        }
    m_node->attrs.emplace_back(key, std::string(value));
}

void Element::removeAttribute(std::string_view name) {
    if (!m_node)
        return;
    auto key = lower(name);
    std::erase_if(m_node->attrs, [&](const auto& a) { return a.first == key; });
}

std::vector<std::pair<std::string, std::string>> Element::attributes() const {
    return m_node ? m_node->attrs : std::vector<std::pair<std::string, std::string>>{};
}

std::string Element::innerText() const {
    return m_node ? innerTextOf(*m_node) : std::string();
}

std::string Element::innerHTML() const {
    return m_node ? serializeChildren(*m_node) : std::string();
}

std::string Element::outerHTML() const {
    return m_node ? serializeNode(*m_node) : std::string();
}

void Element::setInnerHTML(std::string_view html) {
    if (!m_node)
        return;
    // Detaching the old children means an Element still held on one of them reports no parent
    // afterwards.
    for (auto& c : m_node->children)
        c->parent.reset();
    m_node->children.clear();
    appendHTML(html);
}

void Element::appendHTML(std::string_view html) {
    if (!m_node)
        return;
    // In these elements the html is inserted as one text node, unparsed, so setting a script to
    // "<b>" keeps "<b>" as text. title and textarea are not raw for serializeInto, so their text
    // is escaped on output.
    if (isRawText(m_node->tag) || m_node->tag == "textarea" || m_node->tag == "title") {
        auto t = std::make_shared<Node>();
        t->kind = Node::Kind::Text;
        t->text = std::string(html);
        t->parent = m_node;
        m_node->children.push_back(t);
        return;
    }
    // The fragment is parsed with this element's tag as its context, and each new node is linked
    // back to this element.
    for (auto& c : parseFragment(html, m_node->tag)) {
        c->parent = m_node;
        m_node->children.push_back(std::move(c));
    }
}

std::string Element::value() const {
    if (!m_node)
        return {};
    if (m_node->tag == "textarea")
        return textContent(*m_node);
    // The first option with a selected attribute wins, otherwise the first option. Its value
    // attribute is used if present, otherwise its trimmed text. For <select><option>A<option
    // selected value=2>B</select> the result is "2".
    if (m_node->tag == "select") {
        std::vector<Element> options;
        collect(m_node, "option", options);
        if (options.empty())
            return {};
        Element chosen = options.front();
        for (const auto& o : options)
            if (o.hasAttribute("selected")) {
                chosen = o;
                break;
            }
        return chosen.attribute("value").value_or(trimBlanks(textContent(*chosen.m_node)));
    }
    if (m_node->tag == "option")
        return attribute("value").value_or(trimBlanks(textContent(*m_node)));
    return attribute("value").value_or(std::string());
}

void Element::setValue(std::string_view value) {
    if (!m_node)
        return;
    // appendHTML inserts the value into a textarea as one text node, so markup in the value stays
    // literal.
    if (m_node->tag == "textarea") {
        for (auto& c : m_node->children)
            c->parent.reset();
        m_node->children.clear();
        appendHTML(value);
        return;
    }
    // Each option whose value() equals the new value gets selected, and all others lose selected.
    // Several matching options can thus end up selected together, and no match leaves none
    // selected.
    if (m_node->tag == "select") {
        std::vector<Element> options;
        collect(m_node, "option", options);
        for (auto& o : options) {
            if (o.value() == value)
                o.setAttribute("selected", "selected");
            else
                o.removeAttribute("selected");
        }
        return;
    }
    setAttribute("value", value);
}

std::string Element::href() const {
    return attribute("href").value_or(std::string());
}

std::string Element::src() const {
    return attribute("src").value_or(std::string());
}

Element Element::parent() const {
    if (!m_node)
        return {};
    // The result is empty when the parent has gone or is the Document root rather than an element.
    auto p = m_node->parent.lock();
    return p && p->isElement() ? Element(p) : Element();
}

std::vector<Element> Element::children() const {
    std::vector<Element> out;
    if (m_node)
        for (const auto& c : m_node->children)
            if (c->isElement())
                out.push_back(Element(c));
    return out;
}

std::vector<Element> Element::getElementsByTagName(std::string_view tag) const {
    std::vector<Element> out;
    if (m_node)
        collect(m_node, lower(tag), out);
    return out;
}

// --- Document --------------------------------------------------------------------------------

Document::Document() : m_root(std::make_shared<Node>()) {
    m_root->kind = Node::Kind::Document;
}

Document::~Document() = default;

// Expects UTF-8 input. If gumbo returns nothing, the result is an empty Document with only its
// root node.
DocumentPtr Document::parseUtf8(std::string_view html) {
    DocumentPtr doc(new Document());
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!output)
        return doc;
    doc->m_root = convert(output->document, nullptr);
    const auto& d = output->document->v.document;
    // The doctype is rebuilt from gumbo's parsed fields. A name "html" with public id "X" and
    // system id "Y" gives <!DOCTYPE html PUBLIC "X" "Y">, and a system id alone gives SYSTEM "Y".
    if (d.has_doctype) {
        doc->m_doctype = std::string("<!DOCTYPE ") + d.name;
        if (*d.public_identifier)
            doc->m_doctype += std::string(" PUBLIC \"") + d.public_identifier + "\"";
        if (*d.system_identifier)
            doc->m_doctype +=
                std::string(*d.public_identifier ? " \"" : " SYSTEM \"") + d.system_identifier + "\"";
        doc->m_doctype += ">";
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return doc;
}

DocumentPtr Document::parse(std::string_view bytes, std::string_view httpContentType) {
    // The charset is chosen in this order: the Content-Type header, a UTF-8 BOM, a meta tag, then
    // utf-8 if the body is valid UTF-8, else gbk. The BOM is stripped even when the header names
    // another charset.
    std::string charset = charsetFromContentType(httpContentType);
    std::string_view body = bytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
        if (charset.empty())
            charset = "utf-8";
    }
    if (charset.empty())
        charset = charsetFromMeta(body);
    // For example, a body with no header charset and no meta that contains the bytes C4 E3 is not
    // valid UTF-8, so it is decoded as gbk.
    if (charset.empty())
        charset = isValidUtf8(body) ? "utf-8" : "gbk";
    auto doc = parseUtf8(toUtf8(body, charset));
    // m_charset records the charset that was chosen, even when toUtf8 had to fall back on unknown
    // names.
    doc->m_charset = charset;
    return doc;
}

Element Document::documentElement() const {
    // Normally this finds the html element, which is the first element among the document's
    // top-level nodes.
    for (const auto& c : m_root->children)
        if (c->isElement())
            return DocumentAccess::wrap(c);
    return {};
}

Element Document::head() const {
    auto n = findFirst(m_root, [](const Node& n) { return n.tag == "head"; });
    return n ? DocumentAccess::wrap(n) : Element();
}

Element Document::body() const {
    // The first body or frameset in document order counts as the body.
    auto n = findFirst(m_root, [](const Node& n) { return n.tag == "body" || n.tag == "frameset"; });
    return n ? DocumentAccess::wrap(n) : Element();
}

std::vector<Element> Document::all() const {
    std::vector<Element> out;
    collect(m_root, "*", out);
    return out;
}

Element Document::getElementById(std::string_view id) const {
    // An empty id matches nothing, so elements with id="" are never returned.
    if (id.empty())
        return {};
    auto n = findFirst(m_root, [&](const Node& n) {
        auto* v = findAttr(n, "id");
        return v && *v == id;
    });
    return n ? DocumentAccess::wrap(n) : Element();
}

std::vector<Element> Document::getElementsByTagName(std::string_view tag) const {
    std::vector<Element> out;
    collect(m_root, lower(tag), out);
    return out;
}

std::vector<Link> Document::links() const {
    std::vector<Link> out;
    // Only a and area elements that have an href count. Each link's text is its innerText.
    for (const auto& e : all())
        if ((e.tagName() == "A" || e.tagName() == "AREA") && e.hasAttribute("href"))
            out.push_back(Link{e, e.innerText(), e.href()});
    return out;
}

Element Document::linkByText(std::string_view text) const {
    // The match is exact and case-sensitive after trimming, and the first link in document order
    // wins.
    auto wanted = trimBlanks(text);
    for (const auto& l : links())
        if (trimBlanks(l.text) == wanted)
            return l.element;
    return {};
}

std::string Document::title() const {
    auto n = findFirst(m_root, [](const Node& n) { return n.tag == "title"; });
    return n ? trimBlanks(textContent(*n)) : std::string();
}

std::string Document::bodyText() const {
    return body().innerText();
}

std::string Document::bodyHTML() const {
    return body().innerHTML();
}

std::string Document::html() const {
    // The doctype comes first, then each top-level node serialized, with nothing added between
    // them.
    std::string out = m_doctype;
    for (const auto& c : m_root->children)
        out += serializeNode(*c);
    return out;
}

} // namespace qzn::html
