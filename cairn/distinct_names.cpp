/*
 * Makes repeated names distinct in three passes: count the keys, reserve those used once, then add
 * suffixes to the others.
 */
#include "cairn/distinct_names.hpp"

#include <map>
#include <set>

namespace cairn {

std::vector<std::string> distinct_names(std::vector<std::string> names, std::span<const std::int64_t> path_ids,
                                        const std::function<std::string(const std::string&)>& key) {
    std::map<std::string, int> uses;
    for (const auto& name : names) ++uses[key(name)];
    std::set<std::string> taken;
    // Reserved before any renaming: with names twin, twin, twin_3 and IDs 3, 4, 5, the first
    // becomes twin_3_2 because the last keeps twin_3.
    for (const auto& name : names)
        if (uses[key(name)] == 1) taken.insert(key(name));
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string& name = names[i];
        if (uses[key(name)] == 1) continue;
        const std::string with_id = name + "_" + std::to_string(path_ids[i]);
        name = with_id;
        for (int n = 2; taken.contains(key(name)); ++n) name = with_id + "_" + std::to_string(n);
        taken.insert(key(name));
    }
    return names;
}

}  // namespace cairn
