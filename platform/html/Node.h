#pragma once
// The node tree behind Document and Element (internal to the html module).

#include "platform/html/Document.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qzn::html {

struct Node {
    enum class Kind { Document, Element, Text, Comment };
    Kind kind = Kind::Element;
    std::string tag;                                        // lower-case, elements only
    std::vector<std::pair<std::string, std::string>> attrs; // names lower-case
    std::string text;                                       // text and comment nodes
    std::weak_ptr<Node> parent;
    std::vector<std::shared_ptr<Node>> children;

    bool isElement() const { return kind == Kind::Element; }
};

struct DocumentAccess {
    static Element wrap(std::shared_ptr<Node> node) { return Element(std::move(node)); }
    static const std::shared_ptr<Node>& node(const Element& e) { return e.m_node; }
    static std::shared_ptr<Node>& root(Document& d) { return d.m_root; }
};

// Parses a fragment as the children of an element with the given tag (lower-case).
std::vector<std::shared_ptr<Node>> parseFragment(std::string_view html, const std::string& contextTag);
std::string serializeChildren(const Node& node);
std::string serializeNode(const Node& node);
std::string innerTextOf(const Node& node);

// Charset handling: the charset named by a Content-Type value or a meta tag, and conversion.
std::string charsetFromContentType(std::string_view contentType);
std::string charsetFromMeta(std::string_view bytes);
std::string normalizeCharset(std::string_view name);
bool isValidUtf8(std::string_view bytes);
// Converts bytes in charset to UTF-8; undecodable bytes become U+FFFD.
std::string toUtf8(std::string_view bytes, const std::string& charset);

} // namespace qzn::html
