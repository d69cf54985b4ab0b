#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>

#include "cairn/bundle_writer.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/safe_file.hpp"
#include "cairn/streams.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/mech_demo.hpp"

namespace fs = std::filesystem;
using namespace cairn;

namespace {

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter = 0;
        dir = fs::temp_directory_path() /
              ("cairn-safe-file-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
        target = dir / "out.dat";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every entry of the folder, hidden ones too, with the content of the
    // regular files.
    std::map<std::string, std::string> entries() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const Bytes bytes = entry.is_regular_file() ? FileStream(entry.path().string()).read() : Bytes{};
            found[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
        }
        return found;
    }

    // Runs `work` in a child process and gives the signal that ended it (0
    // when it exited).
    static int signal_ending(const std::function<void()>& work) {
        const pid_t child = ::fork();
        if (child == 0) {
            work();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    fs::path dir, target;
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The target changes only on commit, keeps its permissions, and a link to
// it stays a link; a file given up leaves nothing.
TEST_F(SafeFileTest, ReplacesTheTargetOnlyWhenCommitted) {
    write_whole_file(target, bytes_of("old"));
    fs::permissions(target, fs::perms(0640));
    {
        SafeFile file(target);
        file.write(bytes_of("new"));
        file.finish();
        EXPECT_EQ(entries().size(), 2u);
        EXPECT_EQ(entries().at("out.dat"), "old");
        EXPECT_EQ(entries().at(file.temporary_path().filename().string()), "new");
        EXPECT_TRUE(file.temporary_path().filename().string().starts_with(".out.dat.graftwell-"));
        file.commit();
    }
    EXPECT_EQ(entries(), (std::map<std::string, std::string>{{"out.dat", "new"}}));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));

    {
        SafeFile file(target);
        file.write(bytes_of("given up"));
    }
    EXPECT_EQ(entries(), (std::map<std::string, std::string>{{"out.dat", "new"}}));

    fs::create_symlink("out.dat", dir / "link.dat");
    write_whole_file(dir / "link.dat", bytes_of("through the link"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
    EXPECT_EQ(entries().at("out.dat"), "through the link");
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(SafeFileTest, RefusesWhatItCannotReplaceAndCreatesNothing) {
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directories(dir / "locked");
    write_whole_file(dir / "locked" / "read-only.dat", bytes_of("kept"));
    fs::permissions(dir / "locked" / "read-only.dat", fs::perms(0444));
    fs::permissions(dir / "locked", fs::perms(0555));
    struct Case {
        fs::path target;
        std::string reason;
    };
    std::vector<Case> cases{
        {dir / "folder", "it is a folder"},
        {dir / "pipe", "it is not a regular file"},
        {dir / "absent" / "out.dat",
         "cannot create a file in '" + (dir / "absent").string() + "': No such file or directory"},
    };
    // Permissions bind everyone but root.
    if (::geteuid() != 0) {
        cases.push_back({dir / "locked" / "read-only.dat", "Permission denied"});
        cases.push_back({dir / "locked" / "new.dat",
                         "cannot create a file in '" + (dir / "locked").string() + "': Permission denied"});
    }
    const auto before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        EXPECT_EQ(why_unwritable(c.target), c.reason);
        try {
            SafeFile file(c.target);
            ADD_FAILURE() << "opened";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot write '" + c.target.string() + "': " + c.reason);
        }
        EXPECT_EQ(entries(), before);
    }
    EXPECT_EQ(why_unwritable(target), std::nullopt);
    EXPECT_EQ(entries(), before);
    fs::permissions(dir / "locked", fs::perms(0755));
}

// SIGINT and SIGTERM end the process as before, but without its temporary
// files.
TEST_F(SafeFileTest, TerminatingSignalsRemoveTheTemporaryFile) {
    write_whole_file(target, bytes_of("old"));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EXPECT_EQ(signal_ending([&] {
                      SafeFile file(target);
                      file.write(bytes_of("new"));
                      ::raise(signal);
                  }),
                  signal);
        EXPECT_EQ(entries(), (std::map<std::string, std::string>{{"out.dat", "old"}}));
    }
}

// The bundle writer's temporary file goes as well when a signal comes while
// the written bundle is read back.
TEST_F(SafeFileTest, TerminatingSignalDuringABundleWriteLeavesNothing) {
    fixtures::write_file(dir / "donor.bundle", fixtures::demo_donor_bundle().bytes());
    const auto before = entries();
    EXPECT_EQ(signal_ending([&] {
                  const auto donor = load(std::make_shared<FileStream>((dir / "donor.bundle").string()));
                  WriteOptions options{.threads = 1, .progress = [](const WriteProgress& progress) {
                                           if (progress.stage == WriteProgress::Stage::Verifying) ::raise(SIGTERM);
                                       }};
                  write_bundle(*donor, {}, dir / "patched.bundle", options);
              }),
              SIGTERM);
    EXPECT_EQ(entries(), before);
}

// A writer killed outright leaves its temporary file; the next write to
// the same target removes it, but not the files of a writer still running
// or of another target.
TEST_F(SafeFileTest, NextWriteRemovesWhatAKilledWriterLeft) {
    EXPECT_EQ(signal_ending([&] {
                  SafeFile file(target);
                  file.write(bytes_of("lost"));
                  ::raise(SIGKILL);
              }),
              SIGKILL);
    ASSERT_EQ(entries().size(), 1u);
    const std::string live = ".out.dat.graftwell-" + std::to_string(::getpid()) + "-1234abcd.tmp";
    const std::string other = ".other.dat.graftwell-999999999-1234abcd.tmp";
    for (const std::string& name : {live, other}) write_whole_file(dir / name, bytes_of("someone's"));
    write_whole_file(target, bytes_of("new"));
    EXPECT_EQ(entries(),
              (std::map<std::string, std::string>{{"out.dat", "new"}, {live, "someone's"}, {other, "someone's"}}));
}
