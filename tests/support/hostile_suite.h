// Declares, beside a test suite, that its input is damaged or hostile:
// archives and compressed data cut, flipped or made up, member names that
// try to leave the working folder, the real archives of other archivers.
// The build reads these declarations from the test files (a line of its own,
// at namespace scope: HOSTILE_INPUT_SUITE(Suite);) and gives the suite's
// tests the CTest label "hostile", the set that the sanitizer build runs.
#pragma once

#define HOSTILE_INPUT_SUITE(suite) static_assert(sizeof #suite > 1, "a suite's name")
