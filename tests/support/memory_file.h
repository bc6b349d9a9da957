// Anonymous in-memory files for tests (Linux).
#pragma once

#include <string>

namespace tavornik::testing {

// An fd of an anonymous in-memory file holding `bytes`, positioned at its start.
int memoryFile(const std::string& bytes);

}  // namespace tavornik::testing
