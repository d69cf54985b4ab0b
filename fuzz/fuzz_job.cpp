// The job file reader, the input of graftwell-cli run and of the window's
// Open Job: a job read from the input in memory, as if from a file in a
// folder that does not exist.
#include <QByteArray>

#include "fuzz_common.hpp"
#include "remap/job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    fuzz::tolerate_failures([&] { jobFromText(text, QStringLiteral("/nonexistent-fuzz-dir/input.graftwell")); });
    return 0;
}
