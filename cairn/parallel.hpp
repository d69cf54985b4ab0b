// Spreading independent pieces of work over the machine's cores.
#pragma once

#include <cstddef>
#include <functional>

namespace cairn {

// `threads`, or one per core where it is 0.
unsigned thread_count(unsigned threads);

// Runs `task(i)` for every i below `count` on `threads` threads (the
// calling one among them), each taking the next i as it is done; the first
// failure stops the rest and is thrown once all have stopped.
void run_in_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

}  // namespace cairn
