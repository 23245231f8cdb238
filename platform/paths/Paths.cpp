/*
 * Maps the programs' Windows-style paths onto native ones and supplies the two base folders they
 * resolve against. programFolder and root each prefer an override set under the mutex, then an
 * environment variable, then a computed default. toNative turns backslashes into slashes, sends
 * drive paths below root() and relative paths below programFolder(). joinUnder and programFile
 * join names from outside without letting them climb out of their base.
 */
#include "platform/paths/Paths.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace qzn::paths {
namespace {

std::mutex g_mutex;
std::string g_programFolder;
std::string g_root;

// readlink returns a length and does not NUL-terminate, hence the resize to n; on failure the
// current folder "." is used. An executable directly in "/" (slash at 0) gives "/" rather than an
// empty string.
std::string exeFolder() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return ".";
    buf.resize(static_cast<std::size_t>(n));
    std::size_t slash = buf.rfind('/');
    return slash == 0 ? "/" : buf.substr(0, slash);
}

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A lone "/" is kept, so the filesystem root stays valid: "/a//" becomes "/a", "/" stays "/".
std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Backslashes become slashes and any run of separators collapses to one: "a\\\\b//c" becomes
// "a/b/c".
std::string slashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        char d = c == '\\' ? '/' : c;
        if (d == '/' && !out.empty() && out.back() == '/')
            continue;
        out += d;
    }
    return out;
}

// Only the first two characters are checked, so "c:", "C:x" and "C:\\x" all count as drive paths.
bool hasDrive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

} // namespace

// The mutex guards only the override; the environment is read again on every call, while the
// executable's folder is computed once into a function-local static.
std::string programFolder() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_programFolder.empty())
            return g_programFolder;
    }
    std::string env = envOr("QZN_PROGRAM_DIR");
    if (!env.empty())
        return withoutTrailingSlash(env);
    static const std::string exe = exeFolder();
    return exe;
}

void setProgramFolder(std::string folder) {
    std::lock_guard lock(g_mutex);
    // An empty folder clears the override, so the next call falls back to the environment and the
    // default.
    g_programFolder = folder.empty() ? std::string() : withoutTrailingSlash(std::move(folder));
}

std::string root() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_root.empty())
            return g_root;
    }
    std::string env = envOr("QZN_ROOT");
    if (!env.empty())
        return withoutTrailingSlash(env);
    // With no XDG_DATA_HOME and HOME=/home/u the result is "/home/u/.local/share/qzn/root"; with
    // no HOME either, "/tmp/.local/share/qzn/root".
    std::string data = envOr("XDG_DATA_HOME");
    if (data.empty()) {
        std::string home = envOr("HOME");
        data = (home.empty() ? std::string("/tmp") : home) + "/.local/share";
    }
    return withoutTrailingSlash(data) + "/qzn/root";
}

void setRoot(std::string folder) {
    std::lock_guard lock(g_mutex);
    g_root = folder.empty() ? std::string() : withoutTrailingSlash(std::move(folder));
}

std::string systemFolder() {
    return toNative("C:\\WINDOWS");
}

// Examples: "c:\\Windows\\x.ini" becomes root()/C/Windows/x.ini, "C:x" becomes root()/C/x, "C:"
// becomes root()/C; "/etc/x" and "" are returned unchanged; "a\\b" becomes programFolder()/a/b.
std::string toNative(std::string_view path) {
    std::string p = slashes(path);
    if (hasDrive(p)) {
        // The ASCII case offset turns a lower-case drive letter into upper case, so "c:" and "C:"
        // share one folder below root.
        char drive = p[0] >= 'a' ? static_cast<char>(p[0] - 32) : p[0];
        std::string rest = p.substr(2);
        if (!rest.empty() && rest.front() != '/')
            rest.insert(rest.begin(), '/');
        return root() + "/" + drive + rest;
    }
    if (p.empty() || p.front() == '/')
        return p;
    return programFolder() + "/" + p;
}

// Segments are resolved against a stack: "a/./b/../c" under "/p" gives "/p/a/c", while "../x" or
// "a/../../x" gives an empty result because ".." would pop past the base.
std::string joinUnder(std::string_view base, std::string_view name) {
    std::string n = slashes(name);
    if (n.empty())
        return std::string(base);
    if (n.front() == '/' || hasDrive(n))
        return {};
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The "<=" lets the text after the last slash be handled; a trailing slash yields an empty
    // part, which is skipped.
    while (start <= n.size()) {
        std::size_t end = n.find('/', start);
        if (end == std::string::npos)
            end = n.size();
        std::string part = n.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Trailing slashes of base are dropped so the join never doubles a separator.
    std::string out = withoutTrailingSlash(std::string(base));
    for (const std::string& part : parts)
        out += "/" + part;
    return out;
}

std::string programFile(std::string_view name) {
    // Callers write App.Path & "\qzn.ini": the leading separator only joins.
    while (!name.empty() && (name.front() == '\\' || name.front() == '/'))
        name.remove_prefix(1);
    // After the leading separators are stripped, "\\qzn.ini" is joined like "qzn.ini"; ".."
    // climbing out of the program folder still yields an empty path.
    return joinUnder(programFolder(), name);
}

std::string fileNameOfPath(std::string_view path) {
    // Either separator counts: "C:\\a/b.ocx" gives "b.ocx".
    std::size_t p = path.find_last_of("\\/");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

} // namespace qzn::paths
