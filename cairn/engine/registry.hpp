// The wrapper registry: the engine classes whose decoded records are handed
// out wrapped, found by the type-tree type name of the record.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "cairn/engine/object.hpp"

namespace cairn::engine {

// Makes a wrapper of one class around a record.
using WrapperFactory = std::shared_ptr<Object> (*)(ValueRecord record);

// The factory of the wrapper class named exactly `type_name`, case
// included; nullptr for any other name. The abstract bases Object and
// Texture are not registered: records of those types stay plain.
WrapperFactory find_wrapper_class(std::string_view type_name);

// The names of the registered classes, sorted.
std::span<const std::string_view> wrapper_class_names();

}  // namespace cairn::engine
