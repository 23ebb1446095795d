/*
 * Lets the system pick a free loopback port, released on return.
 */
#include "CliRun.h"

#include <QTcpServer>

namespace kvor::test {

int SilentPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace kvor::test
