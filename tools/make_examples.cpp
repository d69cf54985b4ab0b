// Writes the demo files of examples/ (a parts bundle, a donor bundle, a
// blank mesh, and the donor as a game update rebuilds it) with the
// project's own fixture writer.
//   make_examples [DIRECTORY]     default: examples
#include <exception>
#include <filesystem>
#include <iostream>

#include "fixtures/mech_demo.hpp"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: make_examples [DIRECTORY]\n";
        return 2;
    }
    const std::filesystem::path directory = argc == 2 ? argv[1] : "examples";
    try {
        std::filesystem::create_directories(directory);
        fixtures::demo_parts_bundle().write(directory / fixtures::demo_parts_file);
        fixtures::demo_donor_bundle().write(directory / fixtures::demo_donor_file);
        fixtures::write_file(directory / fixtures::demo_blank_file, fixtures::demo_blank_mesh());
        fixtures::demo_updated_donor_bundle().write(directory / fixtures::demo_updated_donor_file);
    } catch (const std::exception& failure) {
        std::cerr << "make_examples: " << failure.what() << '\n';
        return 1;
    }
    for (const char* name : {fixtures::demo_parts_file, fixtures::demo_donor_file, fixtures::demo_blank_file,
                             fixtures::demo_updated_donor_file})
        std::cout << (directory / name).string() << ": " << std::filesystem::file_size(directory / name) << " bytes\n";
    return 0;
}
