#pragma once

// A function of the toolkit wx draws with here (GTK 3), for what wx does not tell: looked up by
// name in the running program, so that the caller needs no toolkit headers. nullptr when the
// program holds no function of that name (wx on another toolkit); callers then do without.

#include <dlfcn.h>

template <class Function>
Function ToolkitFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}
