/*
 * Turns the monitor's command line into checked options and finds the broker's password.
 * ParseMonitorOptions walks the arguments as pairs of option and value, gives the broker's address
 * to ParseBrokerUrl, and checks the rules between options only at the end, so their order is free.
 * ReadBrokerPassword reads the filled options and therefore comes after it.
 */
#include "cli/MonitorOptions.h"

#include "cli/Cli.h"
#include "core/ChannelProblem.h"

namespace kvor::cli {

std::string BrokerUrl::Text() const {
    return std::string(tls ? "mqtts://" : "mqtt://") + (user.empty() ? "" : user + "@") + host +
           ":" + std::to_string(port);
}

std::optional<BrokerUrl> ParseBrokerUrl(std::string_view text, std::string& error) {
    BrokerUrl url;
    std::string_view rest = text;
    if (rest.starts_with("mqtt://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("mqtts://")) {
        rest.remove_prefix(8);
        url.tls = true;
        url.port = 8883;
    } else {
        error = "--mqtt: not mqtt://[USER@]HOST[:PORT] or mqtts://...: '" + Printable(text) + "'";
        return std::nullopt;
    }
    // One closing slash is forgiven: "box/" becomes "box", while "box//" still holds a slash and
    // is refused below.
    if (rest.ends_with("/")) rest.remove_suffix(1);
    if (rest.find('/') != std::string_view::npos) {
        error = "--mqtt: the broker's address takes no path: '" + Printable(text) + "'";
        return std::nullopt;
    }
    // The last '@' divides user from host, so a user name may contain one: "a@b@box" is user "a@b"
    // on host "box".
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = rest.substr(0, at);
        if (user.find(':') != std::string_view::npos) {
            // Never echoed: what follows the colon is a password.
            error =
                "--mqtt: a password does not go on the command line, where every user of "
                "the machine can read it; give it with --password-file FILE or the "
                "environment variable KVOR_MQTT_PASSWORD";
            return std::nullopt;
        }
        if (user.empty()) {
            error = "--mqtt: an empty user name before '@'";
            return std::nullopt;
        }
        url.user = Printable(user);
        rest.remove_prefix(at + 1);
    }
    std::string targetError;
    const auto target = ParseTcpTarget(rest, targetError);
    if (!target) {
        error = "--mqtt: " + targetError;
        return std::nullopt;
    }
    url.host = target->host;
    // The parsed port counts only when the address has a colon; otherwise the scheme's default
    // stays, 1883 or 8883.
    if (rest.find(':') != std::string_view::npos) url.port = target->port;
    return url;
}

namespace {

// The upper end, 3600, is included; min itself passes only with minAllowed. So "0" is good for
// --interval and refused for --retry.
std::optional<double> Seconds(const std::string& text, double min, bool minAllowed) {
    const auto v = ParseNumber(text);
    if (!v || *v > 3600 || *v < min || (!minAllowed && *v == min)) return std::nullopt;
    return v;
}

}  // namespace

// Stops at the first error with o partly filled, so o is for use only after an empty result. An
// option given twice keeps its last value.
std::string ParseMonitorOptions(const std::vector<std::string>& args, MonitorOptions& o) {
    bool haveBroker = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A new option needs its name here as well as a branch below: without the first it is
        // refused as unknown, without the second its value is silently ignored.
        const bool takesValue = a == "--mqtt" || a == "--password-file" || a == "--topic" ||
                                a == "--interval" || a == "--qos" || a == "--buffer" ||
                                a == "--ca" || a == "--cert" || a == "--key" || a == "--retry" ||
                                a == "--flush-timeout";
        if (!takesValue) return "monitor: unknown argument '" + Printable(a) + "'";
        if (i + 1 >= args.size()) return a + " needs a value";
        // Taken as the value whatever it looks like: "--topic --qos" makes "--qos" the topic.
        const std::string& v = args[++i];
        std::string error;
        if (a == "--mqtt") {
            const auto url = ParseBrokerUrl(v, error);
            if (!url) return error;
            o.broker = *url;
            haveBroker = true;
        } else if (a == "--password-file") {
            o.passwordFile = v;
        } else if (a == "--topic") {
            std::string_view t = v;
            while (t.ends_with("/")) t.remove_suffix(1);
            // MQTT keeps '+' and '#' for subscription filters and a leading '$' for the broker's
            // own topics. The slashes are gone by now, so "/" alone arrives here empty and is
            // refused.
            if (t.empty() || t.size() > 200 || t.find_first_of("+#") != std::string_view::npos ||
                t.starts_with("$") || Printable(t) != t)
                return "--topic: not a topic prefix (no '+', '#', control characters or leading "
                       "'$'; at most 200 characters): '" +
                       Printable(v) + "'";
            o.topic = std::string(t);
        } else if (a == "--interval") {
            const auto s = Seconds(v, 0, true);
            if (!s)
                return "--interval: not a number of seconds from 0 to 3600: '" + Printable(v) + "'";
            o.interval = *s;
        } else if (a == "--qos") {
            if (v != "0" && v != "1") return "--qos: 0 or 1, not '" + Printable(v) + "'";
            o.qos = v == "1" ? 1 : 0;
        } else if (a == "--buffer") {
            const auto n = ParseWhole(v);
            if (!n || *n < 1 || *n > 10'000'000)
                return "--buffer: not a number of messages from 1 to 10000000: '" + Printable(v) +
                       "'";
            // The range was checked on the signed number, so a negative one cannot wrap into a
            // huge size here.
            o.buffer = static_cast<std::size_t>(*n);
        } else if (a == "--ca") {
            o.ca = v;
        } else if (a == "--cert") {
            o.cert = v;
        } else if (a == "--key") {
            o.key = v;
        } else if (a == "--retry") {
            const auto s = Seconds(v, 0, false);
            if (!s)
                return "--retry: not a number of seconds above 0 up to 3600: '" + Printable(v) +
                       "'";
            o.retry = *s;
        } else if (a == "--flush-timeout") {
            const auto s = Seconds(v, 0, true);
            if (!s)
                return "--flush-timeout: not a number of seconds from 0 to 3600: '" + Printable(v) +
                       "'";
            o.flushTimeout = *s;
        }
    }
    if (!haveBroker) return "monitor needs the broker: --mqtt mqtt://[USER@]HOST[:PORT]";
    // True when exactly one of the two is given: a client certificate is of no use without its
    // private key.
    if (o.cert.empty() != o.key.empty()) return "--cert and --key go together";
    // The key needs no test of its own: after the check above it is empty whenever the certificate
    // is.
    if (!o.broker.tls && (!o.ca.empty() || !o.cert.empty()))
        return "--ca, --cert and --key are for a TLS broker: mqtts://...";
    return {};
}

// A password file takes precedence, and when it fails the environment is not tried instead.
// Success with an empty password means that none is set.
bool ReadBrokerPassword(const MonitorOptions& o, const char* environmentValue,
                        std::optional<std::string>& password, std::string& why) {
    password.reset();
    if (!o.passwordFile.empty()) {
        std::string text;
        if (!ReadSmallFile(o.passwordFile, 4096, text, why)) {
            why = "cannot read the password file " + Printable(o.passwordFile) + ": " + why;
            return false;
        }
        // Cuts at the first line end of either kind, so "abc\r\n" gives "abc". A file that starts
        // with a blank line therefore counts as empty.
        const auto end = text.find_first_of("\r\n");
        if (end != std::string::npos) text.resize(end);
        if (text.empty()) {
            why = "the password file " + Printable(o.passwordFile) + " is empty";
            return false;
        }
        password = std::move(text);
    } else if (environmentValue != nullptr && *environmentValue != '\0') {
        password = std::string(environmentValue);
    }
    if (password && o.broker.user.empty()) {
        // The environment may hold a password for another use: only a file asked for is wrong.
        if (!o.passwordFile.empty()) {
            why = "a password needs a user name: mqtt://USER@HOST";
            return false;
        }
        password.reset();
    }
    return true;
}

}  // namespace kvor::cli
