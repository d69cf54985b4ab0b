// Writes the bundle-writing benchmark's donor bundle and package into a
// folder, for measuring `graftwell-cli apply` on them (peak memory, say).
#include <iostream>

#include "write_inputs.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make_write_inputs FOLDER\n";
        return 64;
    }
    const WriteInputs inputs = makeWriteInputs(QString::fromLocal8Bit(argv[1]));
    std::cout << inputs.donor.toStdString() << " (" << inputs.donorBytes / 1e6 << " MB decoded)\n"
              << inputs.package.toStdString() << '\n';
}
