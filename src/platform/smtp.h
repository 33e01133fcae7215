// Sending one composed message over SMTP (libcurl), standing in for the
// mail component's send.
//
// Port 465 is implicit TLS; any other port speaks plain SMTP and upgrades
// with STARTTLS when the server offers it. With authentication the upgrade
// is required: a server without STARTTLS is refused before AUTH, so the
// credentials never cross the network in the clear. Certificates and host
// names are always verified (against `caFile` when given, else the system's
// store). Error texts never hold the password.
//
// An SmtpLink keeps one curl handle (and so its connection cache) for many
// messages; it is used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zor {

struct SmtpServer {
    std::string host;
    int port = 25;
    bool auth = false;
    std::string username;
    std::string password;
    std::string caFile;           // "" = the system's certificate store
    long connectTimeoutSeconds = 30;
    long totalTimeoutSeconds = 300;
};

struct SmtpOutcome {
    enum Kind {
        kSent,       // the server accepted the message
        kTransient,  // connection failure, time-out or a 4xx reply: worth trying again
        kPermanent,  // a 5xx reply, a refused login, TLS refused or untrusted
    };
    Kind kind = kPermanent;
    long reply = 0;     // the server's last reply code, 0 when none came
    std::string error;  // why not sent

    bool sent() const { return kind == kSent; }
};

class SmtpLink {
public:
    SmtpLink();
    ~SmtpLink();
    SmtpLink(const SmtpLink&) = delete;
    SmtpLink& operator=(const SmtpLink&) = delete;

    // Sends `message` (MIME text with CR LF line ends) from `from` to each of
    // `recipients`. Lines beginning "." are stuffed on the wire.
    SmtpOutcome send(const SmtpServer& server, const std::string& from, const std::vector<std::string>& recipients,
                     const std::string& message);

private:
    void* curl_ = nullptr;
};

}  // namespace zor
