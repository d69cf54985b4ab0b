#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "cairn/parallel.hpp"

using cairn::run_in_parallel;

// A failing task stops the others from starting, and its failure reaches
// the caller instead of ending the program from a helper thread.
TEST(RunInParallel, TheFirstFailureIsThrownAfterAllStop) {
    std::atomic<std::size_t> ran = 0;
    EXPECT_THROW(run_in_parallel(100000, 4,
                                 [&](std::size_t i) {
                                     ++ran;
                                     if (i == 10) throw std::runtime_error("task 10");
                                 }),
                 std::runtime_error);
    EXPECT_LT(ran, 100000u);
}
