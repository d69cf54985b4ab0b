#include "cairn/errors.hpp"

#include <exception>

namespace cairn {

Error::Error(const std::string& message, std::source_location where) : std::runtime_error(message), where_(where) {}

namespace {

void describe_one(const std::exception& failure, std::string& out, bool outermost) {
    out += outermost ? "" : "Caused by: ";
    if (const auto* error = dynamic_cast<const Error*>(&failure)) {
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
        describe_one(inner, out, false);
    } catch (...) {
        out += "Caused by: an unknown exception\n";
    }
}

}  // namespace

std::string describe_failure(const std::exception& failure) {
    std::string out;
    describe_one(failure, out, true);
    return out;
}

}  // namespace cairn
