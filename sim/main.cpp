// kvor-sim: serves a simulated sensor until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Simulator.h"

namespace {

int Serve(const kvor::sim::CommandLine& command) {
    // Block the stop signals before the server thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);  // hang up the serial lines
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Nobody reads the request log of a standalone sensor; keeping it would grow without end.
    kvor::sim::Options options = command.options;
    options.recordRequests = false;
    kvor::sim::Simulator sim(options);
    if (command.tcp) {
        int port = sim.ServeTcp(command.tcpHost, command.tcpPort);
        std::printf("kvor-sim: listening on %s:%d\n", command.tcpHost.c_str(), port);
    }
    for (const std::string& path : command.ptyPaths) {
        std::string device = sim.ServePty(path);
        std::printf("kvor-sim: serial line %s -> %s\n", path.c_str(), device.c_str());
    }
    std::fflush(stdout);
    sim.Start();
    int signal = 0;
    while (sigwait(&stopSignals, &signal) == 0 && signal == SIGUSR1) {
        sim.HangUp();
        std::printf("kvor-sim: serial lines hung up\n");
        std::fflush(stdout);
    }
    sim.Stop();
    std::printf("kvor-sim: stopped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = kvor::sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "kvor-sim: %s\nTry kvor-sim --help.\n", parsed.error.c_str());
        return 2;
    }
    const auto& command = parsed.command;
    if (command.help) {
        std::fputs(kvor::sim::HelpText().c_str(), stdout);
        return 0;
    }
    if (command.version) {
        std::printf("kvor-sim %s\n", KVOR_VERSION);
        return 0;
    }
    if (!command.tcp && command.ptyPaths.empty()) {
        std::fprintf(stderr, "kvor-sim: nothing to serve (--no-tcp without --pty)\n");
        return 2;
    }
    try {
        return Serve(command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvor-sim: %s\n", e.what());
        return 1;
    }
}
