// A real TCP listener on 127.0.0.1 for tests of the network links: it
// accepts connections one after another on a port of its own, reads each to
// its end and records the bytes it received, one message per connection.
//
//   zor::test::TcpListener listener;
//   sendTcpMessage("127.0.0.1", listener.port(), "call:...");
//   auto got = listener.waitForMessages(1);
//   EXPECT_EQ(got[0], "call:...");
//
// RefusedPort holds a port on 127.0.0.1 that is bound but not listening, so
// a connection to it is refused for as long as the object lives.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zor::test {

class TcpListener {
public:
    TcpListener();   // throws when no port can be had
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    int port() const { return port_; }
    // The messages received so far, once at least `count` connections have
    // ended (or after a few seconds, whatever has arrived by then).
    std::vector<std::string> waitForMessages(std::size_t count);
    // How many connections were accepted.
    int connections();

private:
    void run();

    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> messages_;
    int connections_ = 0;
    bool stopping_ = false;
};

class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace zor::test
