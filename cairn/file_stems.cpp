#include "cairn/file_stems.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace cairn {

namespace {

// File names made from object names keep at most this many characters, well
// within every file system's limit.
constexpr std::size_t kMaxFileStem = 120;

std::string safe_stem(std::string_view name, std::string_view fallback) {
    std::string stem(name.substr(0, kMaxFileStem));
    std::ranges::replace_if(
        stem, [](unsigned char c) { return !(std::isalnum(c) || c == '-' || c == '_' || c == '.') || c >= 0x80; }, '_');
    stem.erase(0, stem.find_first_not_of('.'));
    return stem.empty() ? std::string(fallback) : stem;
}

// A stem as file systems that ignore letter case compare it.
std::string folded(std::string stem) {
    std::ranges::transform(stem, stem.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return stem;
}

}  // namespace

std::vector<std::string> file_stems(std::span<const NamedObject> objects, std::string_view fallback) {
    std::vector<std::string> stems;
    std::map<std::string, int> uses;
    for (const auto& object : objects) ++uses[folded(stems.emplace_back(safe_stem(object.name, fallback)))];
    std::set<std::string> taken;
    for (const auto& stem : stems)
        if (uses[folded(stem)] == 1) taken.insert(folded(stem));
    for (std::size_t i = 0; i < stems.size(); ++i) {
        std::string& stem = stems[i];
        if (uses[folded(stem)] == 1) continue;
        const std::string with_id = stem + "_" + std::to_string(objects[i].path_id);
        stem = with_id;
        for (int n = 2; taken.contains(folded(stem)); ++n) stem = with_id + "_" + std::to_string(n);
        taken.insert(folded(stem));
    }
    return stems;
}

}  // namespace cairn
