/*
 * Opens a path as a bundle or as a plain serialized file, decided by the file's content and not by
 * its extension, and returns both in the same OpenedFile form. A bundle goes into the shared
 * environment when there is one, else into a new one; a plain file gets an environment of its own
 * either way.
 */
#include "cli/open_file.hpp"

#include <filesystem>

#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/type.hpp"
#include "cairn/value.hpp"

namespace cli {

std::string object_name(const cairn::ObjectInfo& info) {
    try {
        const auto name = info.read_leading_field(*info.type_tree(), "m_Name");
        // A missing name and a failed read both end as an empty string, so callers cannot tell
        // them apart.
        return name ? std::string(cairn::string_bytes(*name)) : std::string();
    } catch (const cairn::Error&) {
        return {};
    }
}

OpenedFile open_file(const std::string& path, std::function<void(std::string_view)> on_warning,
                     std::shared_ptr<cairn::UnityEnvironment> bundles) {
    auto file = std::make_shared<cairn::FileStream>(path);
    if (cairn::is_bundle_file(*file)) {
        if (bundles) {
            // Held through the shared environment, which keeps it alive.
            cairn::AssetBundle& loaded = bundles->load_beside(std::move(file));
            // Shares ownership with the environment while pointing at the bundle: holding this
            // pointer keeps the whole environment alive, and releasing it does not delete the
            // bundle.
            std::shared_ptr<cairn::AssetBundle> bundle(bundles, &loaded);
            // Copied before the return, since the braces are evaluated left to right and the
            // bundle pointer is moved from first.
            auto assets = bundle->assets;
            return {std::move(bundle), std::move(assets)};
        }
        auto environment = std::make_shared<cairn::UnityEnvironment>();
        environment->on_warning = std::move(on_warning);
        auto bundle = cairn::load(std::move(file), std::move(environment));
        auto assets = bundle->assets;
        return {std::move(bundle), std::move(assets)};
    }
    const std::filesystem::path file_path(path);
    // A bare file name has no parent path: "level0" is looked up in ".", while "data/level0" gives
    // the directory "data".
    const std::string directory = file_path.has_parent_path() ? file_path.parent_path().string() : ".";
    auto environment = std::make_shared<cairn::UnityEnvironment>(cairn::absolute_form(directory));
    environment->on_warning = std::move(on_warning);
    return {nullptr, {cairn::load_from_file(file_path.filename().string(), std::move(environment))}};
}

}  // namespace cli
