#pragma once
// The demo in one process on the virtual clock: the assistant's real forms offscreen, the
// simulator and the script on an in-process desktop. The same transcript as the run of
// separate programs, in a fraction of the time.

#include "demo/SellerModes.h"

#include <cstdint>
#include <string>

namespace qzn::demo {

struct RunOptions {
    std::string script;
    std::string transcript;
    std::string seller;
    std::string programFolder; // the demo's copy
    std::string root;
    WorkMode mode = WorkMode::Auto;
    std::string market;             // with the rating checker: the marketplace's folder
    std::int64_t limitMs = 3600000; // how long the script may take, on the virtual clock
};

int runFast(int argc, char** argv, const RunOptions& options);

} // namespace qzn::demo
