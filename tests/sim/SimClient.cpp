/*
 * Drives the simulator from the outside through one file descriptor, be it a TCP socket or a
 * terminal. The two factories open it and the destructor closes it. Incoming bytes all pass
 * through Read, which notes the end of the line in closed_; after that further reads return at
 * once. ReadFrame and WaitClosed build on Read, and Exchange joins Send and ReadFrame and checks
 * the checksums.
 */
#include "SimClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "core/Bytes.h"
#include "link/Crc8.h"

namespace kvor::sim::test {

SimClient SimClient::Tcp(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    return SimClient(fd);
}

SimClient SimClient::Device(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    termios t{};
    tcgetattr(fd, &t);
    // Otherwise the terminal would echo, translate line ends and hold input back until a newline.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return SimClient(fd);
}

SimClient::~SimClient() {
    if (fd_ >= 0) close(fd_);
}

void SimClient::Send(const Bytes& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
}

Bytes SimClient::Read(std::size_t n, std::chrono::milliseconds timeout) {
    Bytes out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n && !closed_) {
        // Worked out anew in each round, so the timeout limits the whole read and not each piece.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        std::uint8_t buf[4096];
        // Never takes more than was asked for; later bytes wait for the next Read.
        long got = read(fd_, buf, std::min(sizeof buf, n - out.size()));
        if (got <= 0)
            closed_ = true;  // end of stream, or EIO on a terminal that went away
        else
            out.insert(out.end(), buf, buf + got);
    }
    return out;
}

Bytes SimClient::ReadFrame(std::chrono::milliseconds timeout) {
    Bytes frame = Read(8, timeout);
    if (frame.size() < 8) return frame;
    Bytes data = Read(link::GetU16(&frame[4]), timeout);
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

bool SimClient::WaitClosed(std::chrono::milliseconds timeout) {
    // The count is out of reach, so this ends on close or timeout and discards what arrives.
    Read(SIZE_MAX, timeout);
    return closed_;
}

Frame SimClient::Exchange(const Frame& request) {
    Send(request);
    Bytes b = ReadFrame();
    Frame answer;
    EXPECT_GE(b.size(), 8u) << "no answer to order " << int(request.order);
    // ASSERT needs a void function, hence EXPECT and a return of the empty frame.
    if (b.size() < 8) return answer;
    EXPECT_EQ(link::Crc8(b.data(), 0, 8), 0) << "header checksum";
    EXPECT_EQ(b.size(), 8u + link::GetU16(&b[4])) << "data length";
    EXPECT_EQ(link::Crc8(b.data(), 8, b.size() - 8), b[6]) << "data checksum";
    answer.order = b[1];
    answer.parameter = link::GetU16(&b[2]);
    answer.data.assign(b.begin() + 8, b.end());
    return answer;
}

}  // namespace kvor::sim::test
