#include "cairn/file_stems.hpp"

#include <algorithm>
#include <cctype>

#include "cairn/distinct_names.hpp"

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
std::string folded(const std::string& name) {
    std::string stem = name;
    std::ranges::transform(stem, stem.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return stem;
}

}  // namespace

std::vector<std::string> file_stems(std::span<const NamedObject> objects, std::string_view fallback) {
    std::vector<std::string> stems;
    std::vector<std::int64_t> path_ids;
    for (const auto& object : objects) {
        stems.push_back(safe_stem(object.name, fallback));
        path_ids.push_back(object.path_id);
    }
    return distinct_names(std::move(stems), path_ids, folded);
}

}  // namespace cairn
