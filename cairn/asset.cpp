#include "cairn/asset.hpp"

#include "cairn/errors.hpp"

namespace cairn {

bool Asset::is_resource() const {
    const auto* text = std::get_if<std::string>(&name);
    if (!text) throw FormatError("Asset name is not valid UTF-8: " + repr(name));
    return text->ends_with(".resource") || text->ends_with(".resS");
}

}  // namespace cairn
