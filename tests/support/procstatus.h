#pragma once

// A field of this process's /proc/self/status given in kB ("VmRSS", the resident memory;
// "VmHWM", its peak since the start or the last reset through /proc/self/clear_refs).

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace gaugeloft::testing {

// The field's value in KiB, or -1 when the file or the field is missing.
inline long ProcStatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::size_t length = std::strlen(field);
    for (std::string line; std::getline(status, line);) {
        if (line.size() > length && line.compare(0, length, field) == 0 && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
    return -1;
}

} // namespace gaugeloft::testing
