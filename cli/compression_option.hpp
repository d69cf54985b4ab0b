// The --compression option of the subcommands that write a bundle.
#pragma once

#include <string>

#include "cairn/bundle_writer.hpp"

namespace cli {

// What --compression says of a bundle's data blocks, with the choices.
inline constexpr char CompressionHelp[] = "lz4hc (default), lz4, lzma, none or keep (the donor's)";

// The compression kind `name` stands for; UsageError naming the choices
// when it stands for none.
cairn::WriteCompression compressionNamed(const std::string& name);

}  // namespace cli
