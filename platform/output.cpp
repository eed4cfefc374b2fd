// output.cpp: the one flag that says whether the run lost output it was asked to write.
#include "platform/output.h"

#include <atomic>

namespace pc {

namespace {
// Set from the kick signal handler as well as the main flow: a lock-free atomic is safe in both.
std::atomic<bool> lost{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void noteLostOutput() { lost.store(true, std::memory_order_relaxed); }
bool outputLost() { return lost.load(std::memory_order_relaxed); }

}  // namespace pc
