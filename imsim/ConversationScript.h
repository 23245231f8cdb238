#pragma once
// A conversation script: what the buyers say and when. A UTF-8 text, one step a line:
//   <buyer account><TAB><message>   a buyer's message; "\n" in the message is a line break
//                                   and "\\" a backslash
//   sleep <seconds>                 a pause (decimals allowed, e.g. "sleep 1.5")
// Blank lines and lines starting with "#" are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::imsim {

struct ScriptStep {
    enum class Kind { Message, Sleep };
    Kind kind = Kind::Message;
    std::string buyer;
    std::string text;
    int sleepMs = 0;
    int line = 0; // line number in the script, from 1

    bool operator==(const ScriptStep&) const = default;
};

struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::string error; // empty on success, else "line N: ..." (or what kept the file from being read)
    int errorLine = 0;
    bool ok() const { return error.empty(); }
};

ParsedScript parseScript(std::string_view text);
ParsedScript loadScript(const std::string& path);

} // namespace qzn::imsim
