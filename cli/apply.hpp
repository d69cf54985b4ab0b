// graftwell-cli apply: writes the donor bundle with an EMIP package's edits
// applied, verified, to a new file.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace cli {

// Exit status 0 when the bundle is written; failures of the package, the
// bundle or the write propagate (status 1); wrong arguments raise UsageError.
int apply(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace cli
