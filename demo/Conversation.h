#pragma once
// The conversation as the demo prints it, one transcript line at a time.

#include <string>

namespace qzn::demo {

// A readable line for one JSON line of the simulator's transcript; empty for lines the
// person watching needs not see.
std::string describeTranscriptLine(const std::string& jsonLine);

} // namespace qzn::demo
