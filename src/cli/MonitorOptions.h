#pragma once
// kvor-cli monitor: what its command line says, checked before anything is opened.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvor::cli {

// mqtt://[user@]HOST[:PORT] or mqtts://... (TLS). A password is never part of it.
struct BrokerUrl {
    bool tls = false;
    std::string user;  // empty: no user name
    std::string host;
    int port = 1883;
    // As a log line may show it: scheme, user, host and port.
    std::string Text() const;
};

std::optional<BrokerUrl> ParseBrokerUrl(std::string_view text, std::string& error);

struct MonitorOptions {
    BrokerUrl broker;
    std::string passwordFile;
    std::string topic = "kvor";  // without a trailing '/'
    double interval = 1.0;       // seconds a values message sums up; 0: one a poll
    int qos = 1;
    std::size_t buffer = 10000;  // messages kept per sensor while the broker is away
    std::string ca, cert, key;   // TLS files
    double retry = 3.0;          // seconds between attempts to reach a lost sensor
    double flushTimeout = 5.0;   // seconds the end waits for buffered messages to go out
};

// The arguments after "monitor". Returns an empty text when they are good, else the usage
// error.
std::string ParseMonitorOptions(const std::vector<std::string>& args, MonitorOptions& o);

// The broker's password: the first line of --password-file, else the environment's value
// (null when unset), else none. False with the reason when the file cannot be read or is
// empty, or when a password comes without a user name to go with it.
bool ReadBrokerPassword(const MonitorOptions& o, const char* environmentValue,
                        std::optional<std::string>& password, std::string& why);

}  // namespace kvor::cli
