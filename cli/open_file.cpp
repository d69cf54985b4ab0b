#include "cli/open_file.hpp"

#include <filesystem>

#include "cairn/environment.hpp"

namespace cli {

OpenedFile open_file(const std::string& path, std::function<void(std::string_view)> on_warning,
                     std::shared_ptr<cairn::UnityEnvironment> bundles) {
    auto file = std::make_shared<cairn::FileStream>(path);
    if (cairn::is_bundle_file(*file)) {
        if (bundles) {
            // Held through the shared environment, which keeps it alive.
            cairn::AssetBundle& loaded = bundles->load_beside(std::move(file));
            std::shared_ptr<cairn::AssetBundle> bundle(bundles, &loaded);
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
    const std::string directory = file_path.has_parent_path() ? file_path.parent_path().string() : ".";
    auto environment = std::make_shared<cairn::UnityEnvironment>(cairn::absolute_form(directory));
    environment->on_warning = std::move(on_warning);
    return {nullptr, {cairn::load_from_file(file_path.filename().string(), std::move(environment))}};
}

}  // namespace cli
