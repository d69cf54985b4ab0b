// Writes the demo files of examples/ (a parts bundle, a donor bundle, a
// blank mesh, the donor as a game update rebuilds it, and the images of
// textures/ for the donor's textures) with the project's own fixture writer.
//   make_examples [DIRECTORY]     default: examples
#include <exception>
#include <filesystem>
#include <iostream>

#include "fixtures/mech_demo.hpp"
#include "preview/texture_image.h"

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
        std::filesystem::create_directories(directory / fixtures::demo_textures_folder);
        for (const fixtures::MechTexture& image : fixtures::demo_texture_images()) {
            const cairn::RgbaImage pixels{image.width, image.height, image.rgba};
            const std::filesystem::path file = directory / fixtures::demo_textures_folder / (image.name + ".png");
            fixtures::write_file(file, preview::pngBytesOf(preview::imageOf(pixels)));
            std::cout << file.string() << ": " << std::filesystem::file_size(file) << " bytes\n";
        }
    } catch (const std::exception& failure) {
        std::cerr << "make_examples: " << failure.what() << '\n';
        return 1;
    }
    for (const char* name : {fixtures::demo_parts_file, fixtures::demo_donor_file, fixtures::demo_blank_file,
                             fixtures::demo_updated_donor_file})
        std::cout << (directory / name).string() << ": " << std::filesystem::file_size(directory / name) << " bytes\n";
    return 0;
}
