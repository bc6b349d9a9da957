// Which members a pattern selects, written out plainly from the rules and sharing
// no code with the tool: the reference the tool's indexed selection must agree
// with, and the baseline of the selection benchmark.
#pragma once

#include <cstdint>
#include <string_view>

#include "group/group_directory.h"

namespace tavornik::testing {

// True when `pattern` selects a member named `name` (both DOS bytes).
bool referenceSelects(std::string_view pattern, std::string_view name);

// Marks, in marks[i], every member of `directory` that `pattern` selects, laying
// every member's name afresh; sets *anySelected to 1 when it marks one.
void referenceMarks(std::string_view pattern, const GroupDirectory& directory, unsigned char* marks,
                    int32_t* anySelected);

}  // namespace tavornik::testing
