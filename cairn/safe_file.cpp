#include "cairn/safe_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"

namespace cairn {

namespace fs = std::filesystem;

namespace {

// ---- The temporary files that a signal must remove ----

// The signals that end the process after the live temporary files are
// removed.
constexpr std::array kCleanedSignals{SIGINT, SIGTERM};

// One live temporary file's absolute path, readable from a signal handler:
// a slot is claimed (Filling), its path copied, and only then marked Live;
// the handler reads Live slots alone.
struct LiveSlot {
    enum State : int { Free, Filling, Live };
    std::atomic<int> state{Free};
    std::array<char, 4096> path{};
};
// More files than this are never written at once; a file without a slot is
// still removed by its writer, and after a signal by the next write.
std::array<LiveSlot, 64> live_slots;
std::array<struct sigaction, kCleanedSignals.size()> previous_actions;

extern "C" void remove_live_files_and_end(int signal) {
    for (LiveSlot& slot : live_slots)
        if (slot.state.load() == LiveSlot::Live) ::unlink(slot.path.data());
    // The signal is blocked while this runs: raised again, it reaches the
    // handling from before (by default, the end of the process) on return.
    for (std::size_t i = 0; i < kCleanedSignals.size(); ++i)
        if (kCleanedSignals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
    ::raise(signal);
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = remove_live_files_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal : kCleanedSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < kCleanedSignals.size(); ++i) {
        if (::sigaction(kCleanedSignals[i], nullptr, &previous_actions[i]) != 0) continue;
        // An ignored signal stays ignored: it ends nothing.
        if (!(previous_actions[i].sa_flags & SA_SIGINFO) && previous_actions[i].sa_handler == SIG_IGN) continue;
        ::sigaction(kCleanedSignals[i], &action, nullptr);
    }
}

// The slot that now holds `path`, or -1 when none is free or the path does
// not fit.
int register_live_file(const fs::path& path) {
    static std::once_flag handlers_installed;
    std::call_once(handlers_installed, install_signal_handlers);
    const std::string& text = path.native();
    if (text.size() >= LiveSlot{}.path.size()) return -1;
    for (std::size_t i = 0; i < live_slots.size(); ++i) {
        LiveSlot& slot = live_slots[i];
        int expected = LiveSlot::Free;
        if (!slot.state.compare_exchange_strong(expected, LiveSlot::Filling)) continue;
        std::copy_n(text.c_str(), text.size() + 1, slot.path.begin());
        slot.state.store(LiveSlot::Live);
        return static_cast<int>(i);
    }
    return -1;
}

void unregister_live_file(int slot) {
    if (slot >= 0) live_slots[static_cast<std::size_t>(slot)].state.store(LiveSlot::Free);
}

// ---- Names ----

// A target's name is kept to this many bytes in its temporary file's name,
// so that the temporary name stays within the file system's limit.
constexpr std::size_t kNameBytesKept = 200;
// Tries at a free temporary file name before giving up.
constexpr int kTemporaryNameTries = 16;

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// ".NAME.graftwell-": what every temporary file of `target` starts with.
std::string temporary_prefix(const fs::path& target) {
    return "." + target.filename().string().substr(0, kNameBytesKept) + ".graftwell-";
}

// The process ID in a temporary file's name made with `prefix`
// ("PREFIXPID-RANDOM.tmp"), or nothing for any other name.
std::optional<pid_t> writer_of(const std::string& name, const std::string& prefix) {
    constexpr std::string_view suffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size() - suffix.size();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(first, last, pid);
    if (error != std::errc() || pid <= 0 || end == last || *end != '-') return std::nullopt;
    const bool random_part =
        end + 1 < last && std::all_of(end + 1, last, [](unsigned char c) { return std::isxdigit(c) != 0; });
    return random_part ? std::optional(pid) : std::nullopt;
}

bool process_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary files of `target` that processes which have ended
// left behind (killed before they could remove them). Files of running
// processes are theirs; anything that cannot be listed or removed stays.
void remove_stale_temporaries(const fs::path& target) {
    const std::string prefix = temporary_prefix(target);
    std::error_code error;
    for (fs::directory_iterator it(folder_of(target), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::optional<pid_t> writer = writer_of(name, prefix);
        if (!writer || !process_ended(*writer)) continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::regular) fs::remove(it->path(), ignored);
    }
}

std::string random_hex() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), generator(), 16).ptr;
    return std::string(digits.data(), end);
}

// ---- The target ----

// The file a link points at, for a target that is a link to one.
fs::path resolved(const fs::path& target) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
    const fs::path pointed = fs::canonical(target, error);
    return error ? target : pointed;
}

// Why an existing target cannot be replaced, or nothing when it is absent
// or can be.
std::optional<std::string> refusal_of(const fs::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::strerror(errno);
    }
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    // A file the user may not change is not replaced behind their back.
    if (::access(target.c_str(), W_OK) != 0) return std::strerror(errno);
    return std::nullopt;
}

struct Created {
    int fd = -1;
    fs::path path;
    std::optional<std::string> failure;
};

// A new temporary file beside `target`, with the permissions of the file
// it replaces when there is one.
Created create_temporary(const fs::path& target) {
    if (auto refusal = refusal_of(target)) return {-1, {}, std::move(refusal)};
    remove_stale_temporaries(target);
    const fs::path folder = folder_of(target);
    const std::string prefix = temporary_prefix(target) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        fs::path path = folder / (prefix + random_hex() + ".tmp");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat status {};
            // Permissions are kept as far as they can be; a file system
            // without them still takes the data.
            if (::stat(target.c_str(), &status) == 0) (void)::fchmod(fd, status.st_mode & 07777);
            return {fd, std::move(path), std::nullopt};
        }
        if (errno != EEXIST) break;
    }
    return {-1, {}, "cannot create a file in " + repr(folder.string()) + ": " + std::strerror(errno)};
}

// Flushes the folder's entries (a rename in it) to the disk. Some file
// systems cannot sync a folder (EINVAL); the rename stands there as well.
int sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int synced = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return synced;
}

}  // namespace

SafeFile::SafeFile(const fs::path& target) : target_(resolved(target)) {
    Created created = create_temporary(target_);
    if (created.failure) throw FileError("Cannot write " + repr(target_.string()) + ": " + *created.failure);
    fd_ = created.fd;
    temporary_ = std::move(created.path);
    std::error_code error;
    const fs::path absolute = fs::absolute(temporary_, error);
    if (!error) live_slot_ = register_live_file(absolute);
}

SafeFile::~SafeFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
    unregister_live_file(live_slot_);
}

void SafeFile::fail(const std::string& what, int error) const {
    throw FileError("Cannot " + what + " " + repr(target_.string()) + ": " + std::strerror(error));
}

void SafeFile::write(std::span<const std::uint8_t> bytes) {
    if (const int error = write_fully(fd_, bytes)) fail("write", error);
}

void SafeFile::finish() {
    if (fd_ < 0) return;
    if (::fsync(fd_) != 0) fail("write", errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) fail("write", errno);
}

void SafeFile::commit() {
    finish();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("replace", errno);
    committed_ = true;
    if (const int error = sync_folder(folder_of(target_)))
        throw FileError("The new " + repr(target_.string()) +
                        " is in place, but its folder could not be synced to the disk: " + std::strerror(error) +
                        "; it may be lost if the system stops now");
}

int write_fully(int fd, std::span<const std::uint8_t> bytes) {
    // Pieces of at most 1 GiB: larger writes are cut short by the system.
    constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kMaxPiece));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A regular file takes at least one byte or says why not.
        if (written == 0) return ENOSPC;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

void write_whole_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
    SafeFile file(target);
    file.write(bytes);
    file.commit();
}

std::optional<std::string> why_unwritable(const fs::path& target) {
    const Created created = create_temporary(resolved(target));
    if (created.failure) return created.failure;
    ::close(created.fd);
    ::unlink(created.path.c_str());
    return std::nullopt;
}

bool is_same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const fs::path a_resolved = fs::weakly_canonical(a, error);
    const bool same_name = !error && fs::weakly_canonical(b, error) == a_resolved && !error;
    return same_name || (fs::exists(a, error) && fs::equivalent(a, b, error) && !error);
}

}  // namespace cairn
