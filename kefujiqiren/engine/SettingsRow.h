#pragma once
// The single row of qzn_setting as the settings dialog saves it.

#include "kefujiqiren/engine/ModVarkf.h"

#include <cstdint>
#include <string>

namespace qzn::engine {

// Writes the record and the run state ("自动发送") into the first row of qzn_setting, adding the
// row when the table is empty, in one transaction. False with the cause in Chinese; the row is
// then as it was. Uses memory().connString.
bool saveSettingsRow(const RobotSettings& settings, std::int16_t runState, std::string& error);

} // namespace qzn::engine
