#pragma once
// kvor-cli run as a user's script runs it: a separate process, its exit code, its standard
// output and error; against a simulated sensor served from this test on a free port.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/Simulator.h"

namespace kvor::test {

struct CliResult {
    int exit = -1;
    std::string out;
    std::string err;
};

// The arguments as QStrings.
inline QStringList ToQt(const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    return list;
}

// Runs kvor-cli (or a copy of it at `program`) with args and waits for it (at most timeoutMs).
inline CliResult RunCli(const std::vector<std::string>& args, int timeoutMs = 60000,
                        const QString& workDir = {}, const QString& program = {}) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program.isEmpty() ? QStringLiteral(KVOR_CLI_PROGRAM) : program, ToQt(args));
    CliResult r;
    if (!p.waitForStarted(10000)) return r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "kvor-cli did not finish in time";
    }
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// A simulated sensor on a free TCP port of the loopback, for as long as it lives.
struct CliSim {
    sim::Simulator sim;
    int port;
    explicit CliSim(const sim::Options& options = {})
        : sim(options), port(sim.ServeTcp("127.0.0.1", 0)) {
        sim.Start();
    }
    std::string Target() const { return "127.0.0.1:" + std::to_string(port); }
};

// A file's bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A loopback port nothing listens on (taken and given back at once).
int SilentPort();

}  // namespace kvor::test
