// Names that tell objects apart where their own names repeat: the files
// written per object and the nodes of an exported scene take them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace cairn {

// One distinct name per object, in order: `names[i]` where no other name is
// the same once `key` has made them comparable; else that name and the
// object's path ID ("twin_3"), and a number after that ("twin_3_2") where
// even this is taken. `path_ids` holds one ID per name.
std::vector<std::string> distinct_names(std::vector<std::string> names, std::span<const std::int64_t> path_ids,
                                        const std::function<std::string(const std::string&)>& key);

}  // namespace cairn
