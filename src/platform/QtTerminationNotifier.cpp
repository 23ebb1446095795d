/*
 * A signal handler may not call Qt, so it writes a byte into one end of a socket pair, and a
 * notifier on the other end wakes the event loop, which drains it and emits the request.
 */
#include "platform/QtTerminationNotifier.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

namespace kvor::platform {

#ifdef Q_OS_UNIX
namespace {

// A signal handler can only reach static storage; it writes one byte and returns.
volatile std::sig_atomic_t writeFd = -1;

void OnSignal(int) {
    const char byte = 1;
    if (writeFd < 0) return;
    const ssize_t written = ::write(writeFd, &byte, 1);
    static_cast<void>(written);  // a full socket already holds a pending request
}

}  // namespace
#endif

QtTerminationNotifier::QtTerminationNotifier(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
    // Set before the handlers are installed, so the first signal already finds its descriptor.
    writeFd = fds_[0];
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QtTerminationNotifier::OnActivated);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
#endif
}

QtTerminationNotifier::~QtTerminationNotifier() {
#ifdef Q_OS_UNIX
    // Still -1 when socketpair failed; no handler was installed then.
    if (fds_[0] < 0) return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    writeFd = -1;
    // Deleted here because the parent class would do it only after the descriptor it watches is
    // closed.
    delete notifier_;
    ::close(fds_[0]);
    ::close(fds_[1]);
#endif
}

void QtTerminationNotifier::OnActivated() {
#ifdef Q_OS_UNIX
    // Up to 16 signals that arrived together end in one request.
    char buffer[16];
    const ssize_t got = ::read(fds_[1], buffer, sizeof buffer);
    static_cast<void>(got);
#endif
    emit terminationRequested();
}

}  // namespace kvor::platform
