// The five failure kinds of the reader and of the whole program. Every
// fallible operation either returns a value or throws one of these, carrying a
// message and the source location where it was raised.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace cairn {

class Error : public std::runtime_error {
public:
    Error(const std::string& message, std::source_location where);
    // The failure kind's name, for example "FormatError".
    virtual std::string_view kind() const noexcept = 0;
    const std::source_location& where() const noexcept { return where_; }
    // What was being done when the failure nested in this one happened, for
    // example "reading Mesh path ID 42 of 'CAB-abc'"; empty for a failure
    // raised where it happened.
    const std::string& context() const noexcept { return context_; }
    // Throws a failure of the same kind and message that carries `context`
    // and nests the failure being handled. Called only from the handler of
    // the failure it is called on.
    [[noreturn]] void rethrow_in_context(std::string context) const;

protected:
    Error(const Error& inner, std::string context);
    // Throws the kind's context failure; rethrow_in_context's work.
    virtual void throw_in_context(std::string context) const = 0;

private:
    std::source_location where_;
    std::string context_;
};

#define CAIRN_DECLARE_FAILURE_KIND(Kind)                                                                             \
    class Kind : public Error {                                                                                      \
    public:                                                                                                          \
        explicit Kind(const std::string& message = {}, std::source_location where = std::source_location::current()) \
            : Error(message, where) {}                                                                               \
        std::string_view kind() const noexcept override { return #Kind; }                                            \
                                                                                                                     \
    private:                                                                                                         \
        void throw_in_context(std::string context) const override {                                                  \
            std::throw_with_nested(Kind(*this, std::move(context)));                                                 \
        }                                                                                                            \
        Kind(const Kind& inner, std::string context) : Error(inner, std::move(context)) {}                           \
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

// Runs `action` and gives its result. A failure of one of the kinds above
// leaves as the same kind and message, carrying the context that `describe`
// gives (called only then) with the failure nested in it, so that callers
// catch what they caught before and the description says where it happened.
template <class Describe, class Action>
decltype(auto) with_context(Describe&& describe, Action&& action) {
    try {
        return action();
    } catch (const Error& failure) {
        failure.rethrow_in_context(describe());
    }
}

// Renders a failure for the log: its kind and message, then the chain of
// places that led to it (the raise point, every failure it was caused by,
// then from the innermost out the contexts it was rethrown in with
// std::throw_with_nested, each as "  while <context>"), one per line. The
// text always ends with a line end. Exceptions that are not failure kinds are described by
// their type's role ("std::exception") and what().
std::string describe_failure(const std::exception& failure);

// Renders a failure for the user: the same lines without failure kinds and
// raise points (which mean nothing to a user), so the message comes first,
// then every failure it was caused by ("because: …") and the contexts
// ("  while …"). The text always ends with a line end.
std::string explain_failure(const std::exception& failure);

}  // namespace cairn
