// Writes the load benchmark's bundles and blank mesh file into a folder, for
// measuring `graftwell-cli remap` on them as a whole process: the two mech
// bundles, or with --many-meshes the two bundles of 20,000 small meshes.
#include <iostream>
#include <string_view>

#include "load_inputs.hpp"

int main(int argc, char** argv) {
    const bool many = argc == 3 && std::string_view(argv[2]) == "--many-meshes";
    if (argc != 2 && !many) {
        std::cerr << "Usage: make_load_inputs FOLDER [--many-meshes]\n";
        return 64;
    }
    const LoadInputs inputs =
        makeLoadInputs(QString::fromLocal8Bit(argv[1]), many ? LoadCase::ManyMeshes : LoadCase::Mech);
    std::cout << inputs.request.partsBundle.toStdString() << '\n'
              << inputs.request.donorBundle.toStdString() << '\n'
              << inputs.request.blankFile.toStdString() << '\n';
}
