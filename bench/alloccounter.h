#pragma once
// Counts every allocation made through operator new in the benchmark program, so a
// benchmark can show that a path allocates nothing.

#include <cstdint>

std::int64_t AllocationCount();
