/*
 * Reads and edits INI files line by line while keeping the bytes of untouched lines. A file is
 * parsed into Lines that hold the raw GBK text and its own terminator, each classified as section
 * header, key=value entry or other. Names are kept in UTF-8 and matched with textEquals. Writes go
 * through editLockedFile with a callback that reparses the current bytes, changes only the
 * affected lines and returns the new bytes, or nullopt when there is nothing to change. New lines
 * use LF when the file uses only LF, otherwise CRLF.
 */
#include "platform/profile/Ini.h"

#include "platform/profile/LockedFile.h"
#include "platform/text/Chars.h"
#include "platform/text/Gbk.h"

namespace qzn::profile {
namespace {

// Only blank and tab are trimmed; other whitespace is part of names and values.
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view stripSpaces(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// One line of the file in GBK bytes, its terminator kept apart.
struct Line {
    // The line without its terminator; eol is "\r\n", "\n" or empty, and bytes() joins the two
    // again.
    std::string text;
    std::string eol;
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;  // UTF-8: section or key name
    // One pair of matching surrounding quotes is already removed: "\"ab\"" gives ab.
    std::string value; // GBK: the entry's value as read
};

struct Document {
    std::vector<Line> lines;
    std::string eol = "\r\n"; // for new lines: the file's own habit

    // The first header of that name wins; later duplicate sections are not found by name.
    int findSection(std::string_view section) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && text::textEquals(lines[i].name, section))
                return static_cast<int>(i);
        return -1;
    }
    // One past the section's last line (the next header or the end).
    std::size_t sectionEnd(int header) const {
        std::size_t i = static_cast<std::size_t>(header) + 1;
        while (i < lines.size() && lines[i].kind != Line::Section)
            ++i;
        return i;
    }
    // Searches only within the section, and the first matching key wins.
    int findKey(int header, std::string_view key) const {
        for (std::size_t i = static_cast<std::size_t>(header) + 1; i < sectionEnd(header); ++i)
            if (lines[i].kind == Line::Entry && text::textEquals(lines[i].name, key))
                return static_cast<int>(i);
        return -1;
    }
    std::string bytes() const {
        std::string out;
        for (const Line& l : lines)
            out += l.text + l.eol;
        return out;
    }
};

// The text is trimmed before it is classified. A leading "[" makes a header even without "]":
// "[abc" names "abc", "[ a ] x" names "a". Otherwise the first "=" splits an entry: "k = v=w"
// gives key "k" and value "v=w". Any other line, blank or comment, is Other.
Line classify(std::string text, std::string eol) {
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    std::string_view t = stripSpaces(line.text);
    if (!t.empty() && t.front() == '[') {
        std::string_view inner = t.substr(1);
        std::size_t close = inner.find(']');
        line.kind = Line::Section;
        line.name =
            text::fromGbk(stripSpaces(close == std::string_view::npos ? inner : inner.substr(0, close)));
    } else if (std::size_t eq = t.find('='); eq != std::string_view::npos) {
        line.kind = Line::Entry;
        line.name = text::fromGbk(stripSpaces(t.substr(0, eq)));
        std::string_view v = stripSpaces(t.substr(eq + 1));
        // The quotes must match and enclose at least nothing: a lone quote or 'a" stays as
        // written.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        line.value = std::string(v);
    }
    return line;
}

// Splits at each LF, and a CR right before it belongs to the terminator rather than the text.
Document parse(const std::string& bytes) {
    Document doc;
    bool sawLf = false, sawCrLf = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t lf = bytes.find('\n', pos);
        std::size_t end = lf == std::string::npos ? bytes.size() : lf;
        std::size_t textEnd = (end > pos && bytes[end - 1] == '\r') ? end - 1 : end;
        std::string eol = bytes.substr(textEnd, (lf == std::string::npos ? end : lf + 1) - textEnd);
        (eol == "\r\n" ? sawCrLf : sawLf) |= !eol.empty();
        doc.lines.push_back(classify(bytes.substr(pos, textEnd - pos), eol));
        pos = lf == std::string::npos ? bytes.size() : lf + 1;
    }
    if (sawLf && !sawCrLf)
        doc.eol = "\n";
    // A last line without a terminator gets one, so an appended line starts on its own line.
    if (!doc.lines.empty() && doc.lines.back().eol.empty())
        doc.lines.back().eol = doc.eol;
    return doc;
}

Document load(const std::string& file) {
    std::optional<std::string> bytes = readFileBytes(file);
    // A missing or unreadable file reads as an empty document, so lookups fall back to defaults.
    return bytes ? parse(*bytes) : Document{};
}

// Names and values must not break the line structure of the file.
bool fitsOnALine(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace

// A bufferBytes of zero or less gives the default result without reading the file. The value is
// the first matching entry, else the right-trimmed default, both as GBK; it is cut to at most
// bufferBytes - 1 bytes, leaving room for a terminator as in a C buffer. count reports the GBK
// bytes kept and value returns them in UTF-8.
ProfileString readProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                int bufferBytes, const std::string& file) {
    ProfileString result;
    if (bufferBytes <= 0)
        return result;
    Document doc = load(file);
    std::string gbk;
    int header = doc.findSection(section);
    int entry = header < 0 ? -1 : doc.findKey(header, key);
    if (entry >= 0)
        gbk = doc.lines[static_cast<std::size_t>(entry)].value;
    else
        gbk = text::toGbk(text::rtrim(defaultValue));
    std::string_view cut = text::cutGbk(gbk, static_cast<std::size_t>(bufferBytes - 1));
    result.count = static_cast<int>(cut.size());
    result.value = text::fromGbk(cut);
    return result;
}

bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& file) {
    // Input that would break the file's structure is refused with false before the file is
    // touched: line breaks, "]" in a section, "=" in a key, or a blank key.
    if (!fitsOnALine(section) || !fitsOnALine(key) || !fitsOnALine(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        text::trim(key).empty())
        return false;
    const std::string entryText = text::toGbk(key) + "=" + text::toGbk(value);
    return editLockedFile(file, true, [&](const std::string& bytes) -> std::optional<std::string> {
        Document doc = parse(bytes);
        int header = doc.findSection(section);
        // A missing section is appended at the end of the file together with the entry.
        if (header < 0) {
            doc.lines.push_back(classify("[" + text::toGbk(section) + "]", doc.eol));
            doc.lines.push_back(classify(entryText, doc.eol));
            return doc.bytes();
        }
        int entry = doc.findKey(header, key);
        if (entry >= 0) {
            Line& line = doc.lines[static_cast<std::size_t>(entry)];
            // Replaces the whole line, keeping only its terminator: spaces around "=" and quotes
            // of the old value are not kept.
            line = classify(entryText, line.eol);
            return doc.bytes();
        }
        // After the section's last non-blank line, before the blank lines that part it from the next.
        std::size_t at = doc.sectionEnd(header);
        while (at > static_cast<std::size_t>(header) + 1 && stripSpaces(doc.lines[at - 1].text).empty())
            --at;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), classify(entryText, doc.eol));
        return doc.bytes();
    });
}

bool deleteProfileKey(std::string_view section, std::string_view key, const std::string& file) {
    return editLockedFile(file, false, [&](const std::string& bytes) -> std::optional<std::string> {
        Document doc = parse(bytes);
        int header = doc.findSection(section);
        int entry = header < 0 ? -1 : doc.findKey(header, key);
        // Returning nullopt tells editLockedFile there is nothing to change; only the first
        // matching key is removed.
        if (entry < 0)
            return std::nullopt;
        doc.lines.erase(doc.lines.begin() + entry);
        return doc.bytes();
    });
}

bool deleteProfileSection(std::string_view section, const std::string& file) {
    return editLockedFile(file, false, [&](const std::string& bytes) -> std::optional<std::string> {
        Document doc = parse(bytes);
        int header = doc.findSection(section);
        if (header < 0)
            return std::nullopt;
        // Removes the header and every line up to the next header, blank and comment lines
        // included; only the first section of that name goes.
        doc.lines.erase(doc.lines.begin() + header,
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(doc.sectionEnd(header)));
        return doc.bytes();
    });
}

std::vector<std::string> profileSectionNames(const std::string& file) {
    std::vector<std::string> names;
    // In file order, duplicate section names included.
    for (const Line& l : load(file).lines)
        if (l.kind == Line::Section)
            names.push_back(l.name);
    return names;
}

std::vector<std::string> profileKeyNames(std::string_view section, const std::string& file) {
    std::vector<std::string> names;
    Document doc = load(file);
    int header = doc.findSection(section);
    if (header < 0)
        return names;
    // Keys of the first section with that name, in file order, duplicates included.
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < doc.sectionEnd(header); ++i)
        if (doc.lines[i].kind == Line::Entry)
            names.push_back(doc.lines[i].name);
    return names;
}

} // namespace qzn::profile
