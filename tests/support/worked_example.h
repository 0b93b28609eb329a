#pragma once
// The documented example dive: its 4096-byte block built from the example's
// field values, and the CSV file it must produce.
#include <cstdint>
#include <vector>

namespace bx::test {

std::vector<uint8_t> workedExampleBlock();
extern const char* const kWorkedExampleCsv;
extern const char* const kWorkedExampleFileName;

}  // namespace bx::test
