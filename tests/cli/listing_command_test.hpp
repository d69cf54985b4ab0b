// A test of a subcommand that lists a bundle's objects (mesh, texture): the
// bundle written to a scratch folder of its own, the subcommand run on it
// in-process, and what it printed.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cairn/repr.hpp"

namespace clitest {

class ListingCommandTest : public ::testing::Test {
protected:
    using Command = int (*)(std::span<const std::string_view>, std::ostream&, std::ostream&);

    // `name` names the scratch folder and the bundle file; `make_bundle`
    // gives the bundle's bytes.
    ListingCommandTest(std::string name, Command command, std::function<cairn::Bytes()> make_bundle)
        : name_(std::move(name)), command_(command), make_bundle_(std::move(make_bundle)) {}

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("graftwell-" + name_ + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        bundle = (dir / (name_ + ".bundle")).string();
        const cairn::Bytes bytes = make_bundle_();
        std::ofstream(bundle, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The subcommand with the bundle and `args`; `out` and `err` hold what
    // it printed.
    int run(std::vector<std::string_view> args) {
        out.str({});
        err.str({});
        args.insert(args.begin(), bundle);
        return command_(args, out, err);
    }

    std::filesystem::path dir;
    std::string bundle;
    std::ostringstream out, err;

private:
    std::string name_;
    Command command_;
    std::function<cairn::Bytes()> make_bundle_;
};

}  // namespace clitest
