// The five failure kinds of the reader and of the whole program. Every
// fallible operation either returns a value or throws one of these, carrying a
// message and the source location where it was raised.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cairn {

class Error : public std::runtime_error {
public:
    Error(const std::string& message, std::source_location where);
    // The failure kind's name, for example "FormatError".
    virtual std::string_view kind() const noexcept = 0;
    const std::source_location& where() const noexcept { return where_; }

private:
    std::source_location where_;
};

#define CAIRN_DECLARE_FAILURE_KIND(Kind)                                                                             \
    class Kind : public Error {                                                                                      \
    public:                                                                                                          \
        explicit Kind(const std::string& message = {}, std::source_location where = std::source_location::current()) \
            : Error(message, where) {}                                                                               \
        std::string_view kind() const noexcept override { return #Kind; }                                            \
    };

// The input uses a variant that is not implemented (unknown signature,
// compression method, URL scheme, an archive that cannot be found).
CAIRN_DECLARE_FAILURE_KIND(UnsupportedError)
// Malformed or inconsistent data.
CAIRN_DECLARE_FAILURE_KIND(FormatError)
// A named or numbered thing is absent.
CAIRN_DECLARE_FAILURE_KIND(NotFoundError)
// The block storage ran out of decoded data during a sized read.
CAIRN_DECLARE_FAILURE_KIND(EndOfDataError)
// A file or directory cannot be opened, read, created, written or listed.
CAIRN_DECLARE_FAILURE_KIND(FileError)

#undef CAIRN_DECLARE_FAILURE_KIND

// Renders a failure for the log: its kind and message, then the chain of
// places that led to it (the raise point, then every context that
// rethrew it with std::throw_with_nested), one per line. The text always ends
// with a line end. Exceptions that are not failure kinds are described by
// their type's role ("std::exception") and what().
std::string describe_failure(const std::exception& failure);

}  // namespace cairn
