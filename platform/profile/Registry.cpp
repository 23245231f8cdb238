#include "platform/profile/Registry.h"

#include "platform/paths/Files.h"
#include "platform/paths/Paths.h"
#include "platform/profile/LockedFile.h"
#include "platform/text/Chars.h"
#include "platform/text/Escape.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace qzn::profile {
namespace {

std::atomic<bool> g_refused{false};

// A hive file holds one "[key path]" line per key, then one line per value:
// name TAB "dword"|"sz" TAB data, with "\" "\t" "\n" "\r" escaped in name and data.
struct Value {
    std::string name;
    RegValue value;
};
struct Key {
    std::string path;
    std::vector<Value> values;
};
using Hive_ = std::vector<Key>;

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// "\A\\B\" -> "A\B".
std::string normalKey(std::string_view key) {
    std::string out;
    for (char c : key) {
        char d = c == '/' ? '\\' : c;
        if (d == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += d;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

bool sameKey(std::string_view a, std::string_view b) {
    return text::textEquals(a, b);
}

bool isBelow(std::string_view path, std::string_view parent) {
    if (parent.empty())
        return !path.empty();
    return path.size() > parent.size() && path[parent.size()] == '\\' &&
           sameKey(path.substr(0, parent.size()), parent);
}

Hive_ parse(const std::string& bytes) {
    Hive_ hive;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string_view line(bytes.data() + pos, end - pos);
        pos = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            hive.push_back({unescape(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        std::size_t t1 = line.find('\t');
        std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
        if (hive.empty() || t2 == std::string_view::npos)
            continue;
        Value v{unescape(line.substr(0, t1)), {}};
        std::string_view type = line.substr(t1 + 1, t2 - t1 - 1);
        std::string data = unescape(line.substr(t2 + 1));
        if (type == "dword") {
            v.value.type = RegType::DWord;
            v.value.dword = static_cast<std::uint32_t>(std::strtoul(data.c_str(), nullptr, 10));
        } else {
            v.value.type = RegType::String;
            v.value.text = data;
        }
        hive.back().values.push_back(std::move(v));
    }
    return hive;
}

std::string serialise(const Hive_& hive) {
    std::string out;
    for (const Key& k : hive) {
        out += "[" + text::lineFieldEscape(k.path) + "]\n";
        for (const Value& v : k.values) {
            out += text::lineFieldEscape(v.name) + "\t";
            if (v.value.type == RegType::DWord)
                out += "dword\t" + std::to_string(v.value.dword) + "\n";
            else
                out += "sz\t" + text::lineFieldEscape(v.value.text) + "\n";
        }
    }
    return out;
}

Hive_ load(Hive hive) {
    std::optional<std::string> bytes = readFileBytes(hiveFile(hive));
    return bytes ? parse(*bytes) : Hive_{};
}

Key* findKey(Hive_& hive, std::string_view path) {
    for (Key& k : hive)
        if (sameKey(k.path, path))
            return &k;
    return nullptr;
}

Value* findValue(Key& key, std::string_view name) {
    for (Value& v : key.values)
        if (text::textEquals(v.name, name))
            return &v;
    return nullptr;
}

// Creates the key and its missing parents, as RegCreateKeyEx does.
Key& ensureKey(Hive_& hive, const std::string& path) {
    for (std::size_t p = path.find('\\'); p != std::string::npos; p = path.find('\\', p + 1))
        if (!findKey(hive, path.substr(0, p)))
            hive.push_back({path.substr(0, p), {}});
    if (Key* k = findKey(hive, path))
        return *k;
    hive.push_back({path, {}});
    return hive.back();
}

bool mayWrite(Hive hive) {
    return hive != Hive::LocalMachine || !machineWritesRefused();
}

bool edit(Hive hive, bool createIfMissing, const std::function<bool(Hive_&)>& change) {
    if (!mayWrite(hive))
        return false;
    std::string file = hiveFile(hive);
    if (createIfMissing && !paths::makeFolder(file.substr(0, file.rfind('/'))))
        return false;
    bool result = false;
    bool written =
        editLockedFile(file, createIfMissing, [&](const std::string& bytes) -> std::optional<std::string> {
            Hive_ h = parse(bytes);
            result = change(h);
            if (!result)
                return std::nullopt;
            return serialise(h);
        });
    return written && result;
}

bool setValue(Hive hive, std::string_view key, std::string_view name, RegValue value) {
    std::string path = normalKey(key);
    return edit(hive, true, [&](Hive_& h) {
        Key& k = ensureKey(h, path);
        if (Value* v = findValue(k, name))
            v->value = value;
        else
            k.values.push_back({std::string(name), value});
        return true;
    });
}

} // namespace

std::optional<Hive> hiveFromName(std::string_view name) {
    if (text::textEquals(name, "HKEY_CURRENT_USER") || text::textEquals(name, "HKCU"))
        return Hive::CurrentUser;
    if (text::textEquals(name, "HKEY_LOCAL_MACHINE") || text::textEquals(name, "HKLM"))
        return Hive::LocalMachine;
    return std::nullopt;
}

std::string hiveFile(Hive hive) {
    return paths::systemFolder() + "/registry/" +
           (hive == Hive::CurrentUser ? "HKEY_CURRENT_USER.reg" : "HKEY_LOCAL_MACHINE.reg");
}

void setMachineWritesRefused(bool refused) {
    g_refused = refused;
}

bool machineWritesRefused() {
    if (g_refused)
        return true;
    const char* env = std::getenv("QZN_REGISTRY_USER_ONLY");
    return env && std::string_view(env) == "1";
}

bool createKey(Hive hive, std::string_view key) {
    std::string path = normalKey(key);
    if (path.empty())
        return mayWrite(hive);
    return edit(hive, true, [&](Hive_& h) {
        ensureKey(h, path);
        return true;
    });
}

bool keyExists(Hive hive, std::string_view key) {
    std::string path = normalKey(key);
    Hive_ h = load(hive);
    return path.empty() || findKey(h, path) != nullptr;
}

bool setDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value) {
    return setValue(hive, key, name, RegValue{RegType::DWord, value, {}});
}

bool setString(Hive hive, std::string_view key, std::string_view name, std::string_view value) {
    return setValue(hive, key, name, RegValue{RegType::String, 0, std::string(value)});
}

std::optional<RegValue> readValue(Hive hive, std::string_view key, std::string_view name) {
    Hive_ h = load(hive);
    Key* k = findKey(h, normalKey(key));
    Value* v = k ? findValue(*k, name) : nullptr;
    if (!v)
        return std::nullopt;
    return v->value;
}

std::optional<std::uint32_t> readDword(Hive hive, std::string_view key, std::string_view name) {
    std::optional<RegValue> v = readValue(hive, key, name);
    if (!v || v->type != RegType::DWord)
        return std::nullopt;
    return v->dword;
}

std::optional<std::string> readString(Hive hive, std::string_view key, std::string_view name) {
    std::optional<RegValue> v = readValue(hive, key, name);
    if (!v || v->type != RegType::String)
        return std::nullopt;
    return v->text;
}

bool deleteValue(Hive hive, std::string_view key, std::string_view name) {
    std::string path = normalKey(key);
    return edit(hive, false, [&](Hive_& h) {
        Key* k = findKey(h, path);
        if (!k)
            return false;
        auto it = std::find_if(k->values.begin(), k->values.end(),
                               [&](const Value& v) { return text::textEquals(v.name, name); });
        if (it == k->values.end())
            return false;
        k->values.erase(it);
        return true;
    });
}

bool deleteKey(Hive hive, std::string_view key) {
    std::string path = normalKey(key);
    if (path.empty())
        return false;
    return edit(hive, false, [&](Hive_& h) {
        std::size_t before = h.size();
        std::erase_if(h, [&](const Key& k) { return sameKey(k.path, path) || isBelow(k.path, path); });
        return h.size() != before;
    });
}

std::vector<std::string> valueNames(Hive hive, std::string_view key) {
    std::vector<std::string> names;
    Hive_ h = load(hive);
    if (Key* k = findKey(h, normalKey(key)))
        for (const Value& v : k->values)
            names.push_back(v.name);
    return names;
}

std::vector<std::string> subKeyNames(Hive hive, std::string_view key) {
    std::string path = normalKey(key);
    std::vector<std::string> names;
    for (const Key& k : load(hive)) {
        if (!isBelow(k.path, path))
            continue;
        std::string rest = k.path.substr(path.empty() ? 0 : path.size() + 1);
        if (rest.find('\\') == std::string::npos)
            names.push_back(rest);
    }
    return names;
}

} // namespace qzn::profile
