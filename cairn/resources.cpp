/*
 * Finds data files in a short list of directories, led by one that an environment variable may
 * name, and loads two of them into tables kept for the life of the process. Each lookup builds the
 * list anew from the executable's location, and the first directory holding a regular file of that
 * name wins.
 */
#include "cairn/resources.hpp"

#include <cstdlib>
#include <memory>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include <nlohmann/json.hpp>

#include "cairn/errors.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn {

namespace {

Bytes read_resource(std::string_view file_name) {
    FileStream file(get_resource(file_name).string());
    return file.read();
}

std::map<std::string, std::string> parse_class_names(const Bytes& text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object, so it
    // ends in the same error as valid JSON of another kind.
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

// The order is the priority. For an executable in /opt/app/bin the list holds the override, if
// given, then /opt/app/bin/cairn, then a directory under /opt/app/share, its ".." removed without
// touching the disk.
std::vector<std::filesystem::path> resource_directories(const std::optional<std::filesystem::path>& override_dir,
                                                        const std::filesystem::path& executable_dir) {
    std::vector<std::filesystem::path> directories;
    if (override_dir) directories.push_back(*override_dir);
    directories.push_back(executable_dir / "cairn");
    directories.push_back((executable_dir / ".." / "share" / "graftwell" / "cairn").lexically_normal());
    return directories;
}

std::filesystem::path find_resource(std::string_view file_name, const std::vector<std::filesystem::path>& directories) {
    std::string searched;
    for (const auto& directory : directories) {
        const auto candidate = directory / file_name;
        std::error_code error;
        // The error code form does not throw on a file system error, so a directory that cannot be
        // examined is passed over and the search goes on.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
        searched += (searched.empty() ? "" : ", ") + repr(directory.string());
    }
    throw FileError("Cannot find the data file " + repr(std::string(file_name)) + " in any of " + searched);
}

std::filesystem::path executable_directory() {
#if defined(_WIN32)
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            throw FileError("Cannot locate the running executable: error " + std::to_string(GetLastError()));
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length is complete. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
#elif defined(__APPLE__)
    std::uint32_t size = 0;
    // This call is meant to fail: it only sets `size` to the length needed, terminator included.
    _NSGetExecutablePath(nullptr, &size);
    std::string path(size, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0) throw FileError("Cannot locate the running executable");
    // Drops the terminator and whatever follows it.
    path.resize(std::char_traits<char>::length(path.c_str()));
    std::error_code error;
    // Links are resolved so that the search starts beside the real executable; if that fails, the
    // path as reported is used.
    const auto resolved = std::filesystem::canonical(path, error);
    return (error ? std::filesystem::path(path) : resolved).parent_path();
#else
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw FileError("Cannot locate the running executable: " + error.message());
    return executable.parent_path();
#endif
}

std::filesystem::path get_resource(std::string_view file_name) {
    std::optional<std::filesystem::path> override_dir;
    // An empty variable counts as unset; an empty path would make the search look in the current
    // directory.
    if (const char* value = std::getenv(data_dir_variable); value && *value) override_dir = value;
    return find_resource(file_name, resource_directories(override_dir, executable_directory()));
}

// Function-local statics: filled once, thread-safely, on first use; a failed
// read leaves them unset, so the next use tries again.
const Bytes& common_strings() {
    static const Bytes strings = read_resource("strings.dat");
    return strings;
}

const std::map<std::string, std::string>& class_names() {
    // Parsing runs inside the initializer, so a malformed file also leaves the table unset and is
    // read again at the next call.
    static const std::map<std::string, std::string> names = parse_class_names(read_resource("classes.json"));
    return names;
}

}  // namespace cairn
