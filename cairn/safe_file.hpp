// Writing a file so that it takes the place of its target only whole and on
// the disk: every output of the program (packages, bundles, blank meshes,
// OBJ and PNG files) is written this way, so a failed or stopped write never
// leaves a broken file where a good one stood.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace cairn {

// A new file that replaces `target` only when committed. The bytes go to a
// temporary file beside the target, named ".NAME.graftwell-PID-RANDOM.tmp",
// created anew (never an existing file or link). Every write, the flush to
// the disk, the close and the rename are checked; a failure throws FileError
// with the system's reason and removes the temporary file, leaving the
// target as it was. Committing makes the data durable before the rename and
// syncs the folder after it.
//
// While it exists, the temporary file is also removed when the process is
// ended by SIGINT or SIGTERM: the first SafeFile installs handlers for them
// (unless the signal is ignored) that remove every live temporary file and
// then pass the signal on to the handling that was there before. A process
// killed outright leaves its temporary file behind; the next SafeFile for
// the same target removes such files of processes that have ended.
//
// A target that is a link is written through: the file it points at is
// replaced and the link stays. An existing target keeps its permissions.
class SafeFile {
public:
    // FileError, before anything is created, when the target is a folder
    // or another non-regular file, exists and cannot be written, or when no
    // file can be created in its folder.
    explicit SafeFile(const std::filesystem::path& target);
    // Removes the temporary file unless it was committed.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // The path the file is committed to (a link's target resolved).
    const std::filesystem::path& target() const { return target_; }
    // Where the bytes are until the commit; readable after finish().
    const std::filesystem::path& temporary_path() const { return temporary_; }

    void write(std::span<const std::uint8_t> bytes);
    // Flushes the written bytes to the disk and closes the file, which may
    // then be read back at temporary_path() before it is committed.
    void finish();
    // finish() unless done, then puts the file in place of the target and
    // syncs the folder.
    void commit();

private:
    [[noreturn]] void fail(const std::string& what, int error) const;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    int live_slot_ = -1;
    bool committed_ = false;
};

// Writes all of `bytes` to the open file `fd`, going on after a write that
// took only part of them: a write stopped by a full disk or a size limit
// takes what fits and only the next one says why. 0, or the errno of the
// write that failed.
int write_fully(int fd, std::span<const std::uint8_t> bytes);

// Writes `bytes` as the whole new content of `target` through a SafeFile.
void write_whole_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Why no file can be written at `target` (in plain words, such as "Read-only
// file system"), or nothing when one can. Tries as SafeFile does: a
// temporary file is created beside the target and removed again; the target
// is not touched.
std::optional<std::string> why_unwritable(const std::filesystem::path& target);

// Whether the two paths name one file: the same path once made absolute
// with links and dot segments resolved, or the same file on the disk.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace cairn
