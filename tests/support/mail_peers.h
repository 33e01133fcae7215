// Real loopback peers for the mail and SMS tests, run on Debian's python3:
// an SMTP server (aiosmtpd) and an HTTPS server (http.server with ssl),
// each on a free port of 127.0.0.1 (the SMTP one below 10000, as the
// settings hold four digits), storing what they received in a
// temporary folder. A test certificate authority and a server certificate
// for 127.0.0.1 are made with openssl when first asked for.
//
//   zor::test::SmtpPeer smtp;                // accepts everything
//   ... send to 127.0.0.1:smtp.port() ...
//   auto got = smtp.messages();              // what it stored, in order
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace zor::test {

// The test certificates: `caFile` signs `certFile` (for 127.0.0.1 and
// localhost, key in `keyFile`); `otherCaFile` is a second authority that
// signed nothing the peers use.
struct TestCertificates {
    std::string caFile, certFile, keyFile, otherCaFile;
};
const TestCertificates& testCertificates();

struct SmtpPeerOptions {
    int failCode = 0;            // answer DATA with this code...
    int failTimes = 0;           // ...for the first this many messages (-1: always)
    bool starttls = false;       // offer STARTTLS with the test certificate
    std::string authUser;        // require AUTH (LOGIN, PLAIN) with this user and password
    std::string authPassword;
    double greetingDelaySeconds = 0;
    bool store = true;           // false: accept and forget (benchmarks)
};

class SmtpPeer {
public:
    struct Message {
        std::string mailFrom;
        std::vector<std::string> rcptTos;
        std::string data;  // the message as received (dots unstuffed)
        std::string login; // the user that authenticated, "" when none
    };

    explicit SmtpPeer(SmtpPeerOptions options = {});
    ~SmtpPeer();  // stops the server
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    int port() const { return port_; }
    std::vector<Message> messages() const;
    // Waits until `count` messages are stored (at most `seconds`); answers whether they are.
    bool waitForMessages(std::size_t count, double seconds = 10) const;
    // Every line of the SMTP conversation the server saw (commands and the AUTH exchange).
    std::string transcript() const;

private:
    TempFolder dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct HttpsPeerOptions {
    int status = 200;
    bool drop = false;  // close the connection without a reply
    double delaySeconds = 0;
};

class HttpsPeer {
public:
    explicit HttpsPeer(HttpsPeerOptions options = {});
    ~HttpsPeer();
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    int requests() const;
    // The last request's header block (as received) and body.
    std::string lastHeaders() const;
    std::string lastBody() const;

private:
    TempFolder dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Runs a program (no shell) and answers its exit status; -1 when it could not start.
int runProgram(const std::vector<std::string>& argv);

}  // namespace zor::test
