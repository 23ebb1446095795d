#pragma once
// Thin wrappers over the POSIX calls the transport needs. Failures throw std::runtime_error
// with the call and the system's reason.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvor::sim {

// An open pseudo-terminal in raw mode. The simulator keeps the slave side open itself, so
// the master never sees a hang-up while the tool has the device closed.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string slaveName;
};

PtyPair OpenRawPty();
// Points linkPath at target, replacing an earlier link there (never a regular file).
void LinkPath(const std::string& target, const std::string& linkPath);
// Removes linkPath when it is a symbolic link.
void RemoveLink(const std::string& linkPath);

// A non-blocking TCP listener on host:port (port 0 picks a free one); boundPort receives
// the port actually bound.
int ListenTcp(const std::string& host, int port, int& boundPort);
// Accepts a waiting connection, non-blocking; -1 when there is none.
int AcceptConnection(int listener);

void SetNonBlocking(int fd);
void CloseFd(int& fd);

// Writers for OutputQueue::Send: a socket must not raise SIGPIPE, a terminal has no send().
long WriteSocket(int fd, const std::uint8_t* data, std::size_t n);
long WriteTerminal(int fd, const std::uint8_t* data, std::size_t n);

}  // namespace kvor::sim
