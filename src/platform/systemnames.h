#pragma once
// The names of this machine and of the user running the program.

#include <string>

namespace korvane {

// The host name; empty when the system does not give one.
std::string HostName();
// The login name of the effective user; empty when it cannot be found.
std::string LoginName();

}  // namespace korvane
