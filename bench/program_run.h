// Runs a program as the benchmarks time it: its wall time and its peak
// resident memory, its standard output kept or dropped.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    double seconds = 0;
    double cpuSeconds = 0; // user and system: what a shared machine disturbs least
    long peakKiB = 0;
    bool succeeded = false; // ended by itself with status 0
};

// `arguments[0]` is the program. Its standard output goes to `output`, or
// nowhere when that is null.
ProgramRun runProgram(std::vector<std::string> arguments, std::string *output = nullptr);
