// For the test shims loaded into the tool with LD_PRELOAD: the definition of a
// function that the shim's own one stands in front of.
#pragma once

#include <dlfcn.h>

namespace tavornik::testing {

// The next definition of `name` after the shim's (the C library's), as `Function`.
template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace tavornik::testing
