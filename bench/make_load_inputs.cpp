// Writes the load benchmark's bundles and blank mesh file into a folder, for
// measuring `graftwell-cli remap` on them as a whole process.
#include <iostream>

#include "load_inputs.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make_load_inputs FOLDER\n";
        return 64;
    }
    const LoadInputs inputs = makeLoadInputs(QString::fromLocal8Bit(argv[1]));
    std::cout << inputs.request.partsBundle.toStdString() << '\n'
              << inputs.request.donorBundle.toStdString() << '\n'
              << inputs.request.blankFile.toStdString() << '\n';
}
