#pragma once
// The kvor-sim command line.
#include <string>
#include <vector>

#include "Options.h"

namespace kvor::sim {

struct CommandLine {
    Options options;
    bool tcp = true;
    std::string tcpHost = "127.0.0.1";
    int tcpPort = 10001;
    std::vector<std::string> ptyPaths;
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    CommandLine command;
    std::string error;  // empty when the arguments were understood
};

// Parses the arguments after the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string HelpText();

}  // namespace kvor::sim
