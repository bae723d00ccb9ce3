#pragma once
// Reading an instance from any byte source; load(path) opens the file and calls this.

#include <string>

#include <instgen/instance.hpp>
#include "lib/source.hpp"

namespace instgen {

// Reads the instance `src` holds. `path` names the input in errors and, when it is an
// instance name, gives the N the header must agree with. Throws LoadError.
Instance load(ByteSource& src, const std::string& path);

}  // namespace instgen
