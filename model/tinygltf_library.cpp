// tinygltf's implementation, compiled into the reader instead of linked from
// the system's shared library, whose calls the dynamic linker would bind to
// libdraco's older copy of the same names (see tinygltf.hpp). The headers it
// shares with the rest of the program come first, outside its hidden
// visibility.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#define TINYGLTF_IMPLEMENTATION
#include "model/tinygltf.hpp"
