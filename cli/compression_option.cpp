/*
 * Asks the library both for the kind and for the names listed in the error, so neither is repeated
 * here.
 */
#include "cli/compression_option.hpp"

#include "cli/command.hpp"

namespace cli {

cairn::WriteCompression compressionNamed(const std::string& name) {
    const auto kind = cairn::write_compression_named(name);
    if (!kind) throw UsageError("unknown compression '" + name + "'; use one of " + cairn::write_compression_names());
    return *kind;
}

}  // namespace cli
