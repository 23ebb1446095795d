/*
 * Wraps the system calls behind the simulated lines: pseudo-terminals reached through symbolic
 * links, and IPv4 TCP sockets. The functions that set up a line throw with the errno text, whereas
 * AcceptConnection returns -1. WriteSocket and WriteTerminal match OutputQueue::WriteFn and leave
 * errno for OutputQueue::Send to judge.
 */
#include "Posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kvor::sim {

namespace {
// Relies on errno, so callers whose failure did not set it assign a value first.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

void SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) Fail("fcntl");
}

// Storing -1 makes a second call harmless; it cannot close a number that has been reused since.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

PtyPair OpenRawPty() {
    termios raw{};
    // Raw mode turns off echo, line editing and character translation, so binary frames pass
    // unchanged.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    raw.c_cflag |= CLOCAL | CREAD;
    PtyPair p;
    char name[256] = {};
    if (openpty(&p.master, &p.slave, name, &raw, nullptr) < 0) Fail("openpty");
    p.slaveName = name;
    fcntl(p.master, F_SETFD, FD_CLOEXEC);
    fcntl(p.slave, F_SETFD, FD_CLOEXEC);
    SetNonBlocking(p.master);
    return p;
}

void LinkPath(const std::string& target, const std::string& linkPath) {
    struct stat st {};
    // lstat examines the link itself, so even a dangling link may be replaced, but a file or
    // device may not.
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        Fail("refusing to replace " + linkPath);
    }
    // Link under a temporary name and rename over, so the path never goes missing.
    std::string temp = linkPath + ".kvor-sim-tmp";
    // A leftover temporary link would make symlink fail with EEXIST.
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) < 0) Fail("symlink " + linkPath);
    if (rename(temp.c_str(), linkPath.c_str()) < 0) Fail("rename " + linkPath);
}

void RemoveLink(const std::string& linkPath) {
    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(linkPath.c_str());
}

int ListenTcp(const std::string& host, int port, int& boundPort) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        // getaddrinfo reports through its return value, so Fail needs an errno set here.
        errno = EINVAL;
        Fail("unknown host " + host);
    }
    sockaddr_in addr = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) Fail("socket");
    int yes = 1;
    // Allows binding again while connections of an earlier run linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(fd, 4) < 0) {
        // close may overwrite errno, which Fail still has to report.
        int saved = errno;
        close(fd);
        errno = saved;
        Fail("listen on " + host + ":" + std::to_string(port));
    }
    socklen_t len = sizeof addr;
    // For port 0 the system picks a free port, so the real number is read back.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

int AcceptConnection(int listener) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    int yes = 1;
    // Without this, Nagle's algorithm could hold back small writes and merge bytes meant to go out
    // separately.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

long WriteSocket(int fd, const std::uint8_t* data, std::size_t n) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE, which by
    // default ends the process.
    return send(fd, data, n, MSG_NOSIGNAL);
}

long WriteTerminal(int fd, const std::uint8_t* data, std::size_t n) { return write(fd, data, n); }

}  // namespace kvor::sim
