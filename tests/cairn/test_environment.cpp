/*
 * Exercises how an environment registers bundles and turns URLs and file names into assets.
 * Bundles are built in memory by `bundle_bytes` and loaded either from a MemoryStream or from
 * files that the fixture writes into a directory of its own. A name that is not registered can
 * still be found by discovery, which looks beside bundles already loaded from disk, so those tests
 * load a home bundle first. Expected errors are mostly compared as text through `failure`, which
 * puts the error type before the message, so a change of wording or of type breaks them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/url.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/failure.hpp"

using namespace cairn;
namespace fs = std::filesystem;
using fixtures::failure;

namespace {

// A UnityRaw bundle named `name` holding files of the given names. The
// files' contents do not matter: nothing here parses them.
Bytes bundle_bytes(const std::string& name, const std::vector<std::string>& files) {
    fixtures::RawBundle raw;
    raw.name = name;
    // Entry order matters: the tests pick assets by index, such as `assets[1]` for the second name
    // given.
    for (const auto& file : files) raw.entries.push_back({file, {0}});
    return raw.bytes();
}

// A fresh directory for one test, removed afterwards.
class EnvironmentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter = 0;
        // The process ID separates test processes running at the same time, and the counter
        // separates tests within one process.
        dir = fs::temp_directory_path() /
              ("cairn-environment-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Parent directories are created on the way, so a test can write "data/level0" directly. The
    // stream is a temporary that is closed at the end of its statement, so the bytes are on file
    // before the path is returned and opened.
    fs::path write(const fs::path& relative, const Bytes& bytes) const {
        const fs::path path = dir / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The path is passed on as given, relative or absolute, which the tests on path identity and
    // asset names depend on.
    static std::shared_ptr<FileStream> open(const fs::path& path) {
        return std::make_shared<FileStream>(path.string());
    }

    fs::path dir;
};

}  // namespace

// ---- URLs ----

TEST(SplitUrl, GenericSyntax) {
    struct Case {
        std::string url, scheme, authority, path, query, fragment;
    };
    // Schemes come out in lower case and follow the usual rule of a letter followed by letters,
    // digits, '+', '-' or '.'. The underscore in "not_a_scheme" breaks that rule, so the whole
    // text is a path. A drive letter does fit it, so "C:\\game" gets the scheme "c". The fragment
    // is cut off before the query is looked for, which is why the '?' in "a/b#f?not-query" stays
    // in the fragment.
    const std::vector<Case> cases{
        {"archive:/CAB-1f2e/CAB-1f2e.resS", "archive", "", "/CAB-1f2e/CAB-1f2e.resS", "", ""},
        {"ARCHIVE://host/a/b?q=1#frag", "archive", "host", "/a/b", "q=1", "frag"},
        {"file:/x/y", "file", "", "/x/y", "", ""},
        {"C:\\game\\data.assets", "c", "", "\\game\\data.assets", "", ""},
        {"sharedassets1.assets", "", "", "sharedassets1.assets", "", ""},
        {"v1.2+x-y:rest", "v1.2+x-y", "", "rest", "", ""},
        {"not_a_scheme:rest", "", "", "not_a_scheme:rest", "", ""},
        {":no-scheme", "", "", ":no-scheme", "", ""},
        {"a/b#f?not-query", "", "", "a/b", "", "f?not-query"},
        {"//only-authority", "", "only-authority", "", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const UrlParts parts = split_url(c.url);
        EXPECT_EQ(parts.scheme, c.scheme) << c.url;
        EXPECT_EQ(parts.authority, c.authority) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.query, c.query) << c.url;
        EXPECT_EQ(parts.fragment, c.fragment) << c.url;
    }
}

// ---- Loading and registration ----

TEST_F(EnvironmentFiles, SameFileByRelativeAndAbsolutePathLoadsOnce) {
    const fs::path path = write("one.bundle", bundle_bytes("CAB-one", {"CAB-one"}));
    UnityEnvironment environment;
    AssetBundle& first = environment.load(open(fs::relative(path)));
    // Kept in a variable so that its position can be checked after the load.
    const auto again = open(path);
    AssetBundle& second = environment.load(again);
    // The two streams carry different path strings, so the match must rest on the file they lead
    // to. It is made before any content is read, as the untouched position shows.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(again->tell(), 0);  // not read
    EXPECT_EQ(environment.bundles.size(), 1u);
}

TEST(Environment, NamesakeBundleReplacesTheFirstAndItsSharedAssetNames) {
    UnityEnvironment environment;
    // The streams are named "a" and "b", so the second load is not taken for the same file and the
    // clash is between bundle names alone.
    AssetBundle& first =
        environment.load(std::make_shared<MemoryStream>(bundle_bytes("Shared", {"Common", "OnlyFirst"}), "a"));
    AssetBundle& second =
        environment.load(std::make_shared<MemoryStream>(bundle_bytes("SHARED", {"common", "OnlySecond"}), "b"));
    ASSERT_EQ(environment.bundles.size(), 1u);
    // Keys are in lower case, so "Shared" and "SHARED" meet under "shared" and the later bundle
    // wins.
    EXPECT_EQ(environment.bundles.find("shared"), &second);
    EXPECT_EQ(environment.assets.find("common"), second.assets[0].get());
    // Only names present in both bundles are taken over. This one exists in the first alone and
    // still leads to the replaced bundle's asset.
    EXPECT_EQ(environment.assets.find("onlyfirst"), first.assets[1].get());
    EXPECT_EQ(environment.assets.find("onlysecond"), second.assets[1].get());
    // The replaced bundle stays alive for whoever still uses it.
    EXPECT_EQ(first.path, "a");
}

TEST(Environment, LibraryLoadKeepsItsEnvironmentAlive) {
    std::shared_ptr<AssetBundle> bundle;
    {
        // The block ends the test's own hold on the environment, so the returned bundle has to
        // keep it alive for the reads below.
        auto environment = std::make_shared<UnityEnvironment>();
        bundle = cairn::load(std::make_shared<MemoryStream>(bundle_bytes("CAB-x", {"CAB-x"}), "x"), environment);
    }
    ASSERT_NE(bundle->environment, nullptr);
    EXPECT_EQ(bundle->environment->bundles.find("cab-x"), bundle.get());
    EXPECT_EQ(repr(*bundle->environment), "UnityEnvironment(base_path='')");
}

// ---- URL lookup ----

TEST(Environment, ArchiveUrlsCompareNamesWithoutCase) {
    UnityEnvironment environment;
    AssetBundle& bundle =
        environment.load(std::make_shared<MemoryStream>(bundle_bytes("Cab-Ab12", {"other", "CAB-ab12"}), "ab12"));
    EXPECT_EQ(environment.get_asset("archive:/CAB-AB12/cab-ab12"), bundle.assets[1].get());
    // Three slashes mean an empty authority, and the backslash separates bundle from asset just as
    // a slash does.
    EXPECT_EQ(environment.get_asset("archive:///cab-ab12\\OTHER"), bundle.assets[0].get());
    EXPECT_EQ(environment.get_asset(""), nullptr);
}

TEST(Environment, UrlFailures) {
    UnityEnvironment empty;
    EXPECT_EQ(failure([&] { empty.get_asset("file:/x/y"); }), "UnsupportedError: Unsupported scheme: 'file'");
    // The message shows the name in lower case, as it was looked up, followed by the registered
    // bundles, here none.
    EXPECT_EQ(failure([&] { empty.get_asset("archive:/CAB-none/x"); }),
              "UnsupportedError: Cannot find 'cab-none' in {}");

    UnityEnvironment one;
    one.load(std::make_shared<MemoryStream>(bundle_bytes("CAB-One", {"CAB-One"}), "one"));
    EXPECT_EQ(failure([&] { one.get_asset("archive:/CAB-none/x"); }),
              "UnsupportedError: Cannot find 'cab-none' in {'cab-one': <AssetBundle 'CAB-One'>}");
    // Once the bundle is found, a missing asset inside it is a different error type from a missing
    // bundle.
    EXPECT_EQ(failure([&] { one.get_asset("archive:/CAB-One/Missing.resS"); }),
              "NotFoundError: No such asset: 'missing.ress'");
}

// ---- Discovery ----

TEST_F(EnvironmentFiles, DiscoveryFindsArchivesBesideRegisteredBundles) {
    const fs::path home = write("mech.bundle", bundle_bytes("CAB-mech", {"CAB-mech"}));
    // The URL below asks for cab-0042 and is answered by this file, whose name lacks the "CAB-"
    // prefix. The ".bak" copy and the directory 0043 are decoys that discovery must pass over.
    write("0042.bundle", bundle_bytes("CAB-0042", {"CAB-0042", "CAB-0042.resS"}));
    write("0042.bundle.bak", bundle_bytes("CAB-bak", {"CAB-bak"}));
    fs::create_directory(dir / "0043");

    UnityEnvironment environment;
    environment.load(open(home));
    environment.discover("cab-0043");  // a directory, not a file
    // `files` holds what the environment opened itself. The home bundle was opened by the test, so
    // it does not count here, and the size is 1 once 0042.bundle is found.
    EXPECT_TRUE(environment.files.empty());

    // Found through an archive URL naming it.
    Asset* found = environment.get_asset("archive:/Cab-0042/cab-0042.ress");
    ASSERT_NE(found, nullptr);
    // The URL was in another letter case, but the asset keeps the spelling stored in its bundle.
    EXPECT_EQ(string_bytes(found->name), "CAB-0042.resS");
    EXPECT_EQ(environment.files.size(), 1u);
    EXPECT_FALSE(environment.bundles.contains("cab-bak"));
}

// ---- File-name lookup ----

TEST_F(EnvironmentFiles, FileNamesOpenPlainFilesOnceAndFallBackOnDiscovery) {
    write("sharedassets1.assets", {1, 2, 3});
    UnityEnvironment environment(dir.string());
    Asset& asset = environment.get_asset_by_filename("sharedassets1.assets");
    // The second lookup returns the same object, and the file count below stays at one because
    // nothing is opened again.
    EXPECT_EQ(&environment.get_asset_by_filename("sharedassets1.assets"), &asset);
    EXPECT_EQ(environment.files.size(), 1u);
    EXPECT_EQ(string_bytes(asset.name), (dir / "sharedassets1.assets").string());
    // A plain file's asset gets an environment separate from the one that opened it, based at the
    // directory holding the file.
    ASSERT_NE(asset.environment, &environment);
    EXPECT_EQ(asset.environment->base_path, dir.string());
    EXPECT_EQ(asset.bundle, nullptr);

    // A registered key differing only in letter case is not the same name.
    const fs::path home = write("x.bundle", bundle_bytes("CAB-x", {"cab-x"}));
    environment.load(open(home));
    EXPECT_EQ(failure([&] { environment.get_asset_by_filename("CAB-X"); }), "NotFoundError: No such asset: 'CAB-X'");
    // An archive name found by discovery beside a registered bundle.
    write("y", bundle_bytes("CAB-y", {"CAB-y"}));
    // The base directory has no file called "cab-y", so the lookup goes on to discovery and finds
    // the bundle in the file "y" next to x.bundle.
    EXPECT_EQ(string_bytes(environment.get_asset_by_filename("cab-y").name), "CAB-y");
}

// Names from asset data never open files outside the base directory.
TEST_F(EnvironmentFiles, FileNamesStayInsideTheBaseDirectory) {
    // The file really exists, so the errors below come from the confinement and not from a missing
    // file.
    const fs::path outside = write("outside.assets", {1});
    write("base/sub/inside.assets", {1});
    UnityEnvironment environment((dir / "base").string());
    // An absolute path, a direct step up, a step up hidden behind a subdirectory, and a directory
    // inside the base, which is no regular file.
    for (const std::string name : {outside.string(), std::string("../outside.assets"),
                                   std::string("sub/../../outside.assets"), std::string("sub")}) {
        EXPECT_EQ(failure([&] { environment.get_asset_by_filename(name); }),
                  "NotFoundError: No such asset: " + repr(name));
    }
    EXPECT_TRUE(environment.files.empty());
    // Dots are allowed as long as the result stays inside: this path comes down to
    // sub/inside.assets.
    EXPECT_NO_THROW(environment.get_asset_by_filename("sub/./../sub/inside.assets"));
}

TEST_F(EnvironmentFiles, FileNameLookupSkipsPipes) {
    const fs::path pipe = dir / "pipe.assets";
    // Opening a pipe for reading normally waits until someone writes to it, so a lookup that tried
    // would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    UnityEnvironment environment(dir.string());
    EXPECT_EQ(failure([&] { environment.get_asset_by_filename("pipe.assets"); }),
              "NotFoundError: No such asset: 'pipe.assets'");
}

// ---- Assets reaching their environment ----

TEST_F(EnvironmentFiles, AssetFromFileHasAnEnvironmentOfItsOwn) {
    const fs::path path = write("data/level0", {0});
    const fs::path relative = fs::relative(path);
    auto asset = Asset::from_file(open(relative));
    // The asset's name stays relative as given, while the base path of its environment is the full
    // path of the containing directory.
    EXPECT_EQ(string_bytes(asset->name), relative.string());
    ASSERT_NE(asset->environment, nullptr);
    EXPECT_EQ(asset->environment->base_path, (dir / "data").string());

    // The library-level lookup is confined like any file-name lookup: a
    // file elsewhere is reached through an environment based beside it.
    const auto loaded = cairn::load_from_file("data/level0", std::make_shared<UnityEnvironment>(dir.string()));
    EXPECT_EQ(string_bytes(loaded->name), path.string());
    EXPECT_EQ(failure([&] { cairn::load_from_file(path.string()); }),
              "NotFoundError: No such asset: " + repr(path.string()));
}

TEST(AssetGetAsset, ColonsGoToTheUrlLookupOtherPathsToFileNames) {
    // The base does not exist, so no file on disk can match by chance. The environment is declared
    // before the asset that points to it and so outlives it.
    UnityEnvironment environment("/nonexistent-cairn-base");
    Asset asset;
    asset.environment = &environment;
    EXPECT_EQ(failure([&] { asset.get_asset("archive:/cab-x/cab-x"); }), "UnsupportedError: Cannot find 'cab-x' in {}");
    EXPECT_EQ(failure([&] { asset.get_asset("sharedassets1.assets"); }),
              "NotFoundError: No such asset: 'sharedassets1.assets'");
    // The colon alone sends a Windows path to the URL lookup, where the drive letter is read as a
    // scheme.
    EXPECT_EQ(failure([&] { asset.get_asset("D:\\data\\x.assets"); }), "UnsupportedError: Unsupported scheme: 'd'");

    // A reference resolves its file path through the asset it was made from, so a path with a
    // colon ends in the same URL lookup.
    AssetRef ref(&asset);
    ref.file_path = std::string("archive:/cab-y/cab-y");
    EXPECT_EQ(failure([&] { ref.resolve(); }), "UnsupportedError: Cannot find 'cab-y' in {}");
}
