#include "cairn/resources.hpp"

#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cairn/errors.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn {

namespace {

std::filesystem::path resource_directory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw FileError("Cannot locate the running executable: " + error.message());
    return executable.parent_path() / "cairn";
}

Bytes read_resource(std::string_view file_name) {
    FileStream file(get_resource(file_name).string());
    return file.read();
}

std::map<std::string, std::string> parse_class_names(const Bytes& text) {
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) throw FormatError("classes.json is not a JSON object");
    std::map<std::string, std::string> names;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string()) throw FormatError("classes.json: the name of class " + repr(key) + " is not a text");
        names.emplace(key, value.get<std::string>());
    }
    return names;
}

}  // namespace

std::filesystem::path get_resource(std::string_view file_name) { return resource_directory() / file_name; }

// Function-local statics: filled once, thread-safely, on first use; a failed
// read leaves them unset, so the next use tries again.
const Bytes& common_strings() {
    static const Bytes strings = read_resource("strings.dat");
    return strings;
}

const std::map<std::string, std::string>& class_names() {
    static const std::map<std::string, std::string> names = parse_class_names(read_resource("classes.json"));
    return names;
}

}  // namespace cairn
