#pragma once

// The command line, read before anything else (no display, no single-instance lock):
// -h/--help and -v/--version print and end the program, an unknown option is an error (exit
// code 2). Arguments that are not options, such as the "/cleanu;<script>" of a restart after
// an update, and Qt's own options are left to the program.

#include <optional>

namespace gaugeloft {

// The exit code when the program ends here, nothing when it goes on.
std::optional<int> HandleCommandLine(int argc, char** argv);

} // namespace gaugeloft
