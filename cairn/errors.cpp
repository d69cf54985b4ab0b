#include "cairn/errors.hpp"

#include <exception>

namespace cairn {

Error::Error(const std::string& message, std::source_location where) : std::runtime_error(message), where_(where) {}

Error::Error(const Error& inner, std::string context)
    : std::runtime_error(inner.what()), where_(inner.where_), context_(std::move(context)) {}

void Error::rethrow_in_context(std::string context) const {
    throw_in_context(std::move(context));
    // Every kind throws above; a kind that returned would break the promise
    // that nothing continues past a failure.
    std::terminate();
}

namespace {

// Who reads a description: the log (kinds and raise points, for whoever
// mends the program) or the user (the messages and contexts only).
enum class Reader { Log, User };

void describe_one(const std::exception& failure, std::string& out, bool outermost, Reader reader);

// A failure rethrown in a context repeats the nested failure's kind and
// message: the nested one is described in its place, and the context follows.
bool describe_in_context(const Error& failure, std::string& out, bool outermost, Reader reader) {
    try {
        std::rethrow_if_nested(failure);
    } catch (const std::exception& inner) {
        describe_one(inner, out, outermost, reader);
        out += "  while ";
        out += failure.context();
        out += "\n";
        return true;
    } catch (...) {
    }
    return false;
}

void describe_one(const std::exception& failure, std::string& out, bool outermost, Reader reader) {
    const auto* error = dynamic_cast<const Error*>(&failure);
    if (error && !error->context().empty() && describe_in_context(*error, out, outermost, reader)) return;
    out += outermost ? "" : reader == Reader::Log ? "Caused by: " : "because: ";
    if (reader == Reader::User) {
        out += failure.what();
        out += "\n";
    } else if (error) {
        out += error->kind();
        out += ": ";
        out += error->what();
        out += "\n";
        const auto& where = error->where();
        out += "  raised in ";
        out += where.function_name();
        out += " at ";
        out += where.file_name();
        out += ":";
        out += std::to_string(where.line());
        out += "\n";
    } else {
        out += "std::exception: ";
        out += failure.what();
        out += "\n";
    }
    try {
        std::rethrow_if_nested(failure);
    } catch (const std::exception& inner) {
        describe_one(inner, out, false, reader);
    } catch (...) {
        out += reader == Reader::Log ? "Caused by: an unknown exception\n" : "because of an unknown failure\n";
    }
}

}  // namespace

std::string describe_failure(const std::exception& failure) {
    std::string out;
    describe_one(failure, out, true, Reader::Log);
    return out;
}

std::string explain_failure(const std::exception& failure) {
    std::string out;
    describe_one(failure, out, true, Reader::User);
    return out;
}

}  // namespace cairn
