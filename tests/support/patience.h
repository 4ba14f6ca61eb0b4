#pragma once

namespace kvtest {

// How long a test waits for what comes within a few seconds on a quiet
// machine: a program to start or end, a pass, a file, a reply. The wait ends
// as soon as the condition holds, so a long limit costs a passing run
// nothing; a shared machine with a slow disk has run the programs ten to
// forty times slower than a quiet one.
inline constexpr int kPatienceMs = 120000;

} // namespace kvtest
