/*
 * Builds a reader that sends each image read through one PNG module, which all copies of the
 * returned function share through a shared_ptr.
 */
#include "cli/image_reader.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include "cairn/errors.hpp"
#include "cli/png_renderer.hpp"

namespace cli {

namespace {

// The module, loaded once by whichever read comes first.
class LazyModule {
public:
    const PngRenderer& renderer() {
        std::call_once(loaded_, [this] {
            try {
                renderer_.emplace();
            } catch (const cairn::FileError&) {
                // Kept instead of thrown: call_once would leave the flag unset after an exception,
                // and the next read would load again.
                failure_ = std::current_exception();
            }
        });
        if (failure_) std::rethrow_exception(failure_);
        return *renderer_;
    }

private:
    std::once_flag loaded_;
    std::optional<PngRenderer> renderer_;
    std::exception_ptr failure_;
};

}  // namespace

ImageFileReader module_image_reader() {
    auto module = std::make_shared<LazyModule>();
    return [module](const QString& path) { return module->renderer().read_image(path.toStdString()); };
}

}  // namespace cli
