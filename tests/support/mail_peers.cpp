// The loopback SMTP and HTTPS peers and the test certificates.
#include "support/mail_peers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

// Runs the test peers as python3 child processes and exchanges data with them through files. A
// peer's constructor puts its options into a JSON text, and startPeer writes the script into the
// peer's folder, starts it and waits for the port it prints. From then on the script stores what
// it receives as numbered files, and messages, requests and the last... methods read that folder
// afresh at each call. The destructor stops the process. The certificates are made once per
// process through runProgram and shared by the peers that use TLS.
extern char** environ;

namespace zor::test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// n counts DATA attempts and stored counts accepted ones: with failTimes 2, attempts 0 and 1 are
// refused and attempt 2 becomes msg-00000. The .eml is written first and the .json is renamed into
// place last, so a .json that can be seen is complete and has its .eml; messages and
// waitForMessages rely on this order. The socket listens before PORT is printed, so a client can
// connect as soon as startPeer returns.
const char* kSmtpScript = R"PY(
import asyncio, json, logging, os, socket, ssl, sys
logging.disable(logging.CRITICAL)
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

opts = json.loads(sys.argv[1])
out = opts["dir"]
state = {"n": 0, "stored": 0}

def log(line):
    with open(os.path.join(out, "transcript.txt"), "ab") as f:
        f.write(line)

class Handler:
    async def handle_DATA(self, server, session, envelope):
        k = state["n"]
        state["n"] += 1
        if opts["failCode"] and (opts["failTimes"] < 0 or k < opts["failTimes"]):
            return "%d Not now" % opts["failCode"]
        idx = state["stored"]
        state["stored"] += 1
        if not opts["store"]:
            return "250 OK"
        rec = {"from": envelope.mail_from, "to": envelope.rcpt_tos,
               "login": getattr(session, "zor_login", "")}
        with open(os.path.join(out, "msg-%05d.eml" % idx), "wb") as f:
            f.write(envelope.original_content)
        tmp = os.path.join(out, "msg-%05d.tmp" % idx)
        with open(tmp, "w") as f:
            json.dump(rec, f)
        os.rename(tmp, os.path.join(out, "msg-%05d.json" % idx))
        return "250 OK"

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == opts["user"]
          and auth_data.password.decode() == opts["password"])
    if ok:
        session.zor_login = opts["user"]
    return AuthResult(success=ok)

class Server(SMTP):
    def data_received(self, data):
        log(data)
        super().data_received(data)
    async def _handle_client(self):
        if opts["delay"] > 0:
            await asyncio.sleep(opts["delay"])
        await super()._handle_client()

def make():
    kw = {"hostname": "127.0.0.1", "decode_data": False}
    if opts["starttls"]:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(opts["cert"], opts["key"])
        kw["tls_context"] = ctx
    if opts["user"]:
        kw["authenticator"] = authenticator
        kw["auth_required"] = True
        kw["auth_require_tls"] = bool(opts["starttls"])
    return Server(Handler(), **kw)

async def main():
    # The settings give the port four characters: a free port below 10000.
    import random
    while True:
        sock = socket.socket()
        try:
            sock.bind(("127.0.0.1", random.randint(2000, 9999)))
            break
        except OSError:
            sock.close()
    sock.listen(50)
    loop = asyncio.get_running_loop()
    srv = await loop.create_server(make, sock=sock)
    print("PORT %d" % sock.getsockname()[1], flush=True)
    await srv.serve_forever()

asyncio.run(main())
)PY";

// The headers are written before the body is renamed to .body, so a request that requests() counts
// has both files. Storing comes before the delay and the drop: a request whose client gave up or
// got no reply still counts. HTTPServer handles one connection at a time, which keeps the index
// taken from the number of .body files unique.
const char* kHttpsScript = R"PY(
import json, os, socket, ssl, sys, time
from http.server import HTTPServer, BaseHTTPRequestHandler

opts = json.loads(sys.argv[1])
out = opts["dir"]

class H(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a):
        pass
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        idx = len([f for f in os.listdir(out) if f.endswith(".body")])
        with open(os.path.join(out, "req-%05d.headers" % idx), "wb") as f:
            f.write(str(self.headers).encode())
        tmp = os.path.join(out, "req-%05d.tmp" % idx)
        with open(tmp, "wb") as f:
            f.write(body)
        os.rename(tmp, os.path.join(out, "req-%05d.body" % idx))
        if opts["delay"] > 0:
            time.sleep(opts["delay"])
        if opts["drop"]:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        reply = b"OK"
        self.send_response(opts["status"])
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

srv = HTTPServer(("127.0.0.1", 0), H)
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(opts["cert"], opts["key"])
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print("PORT %d" % srv.server_address[1], flush=True)
srv.serve_forever()
)PY";

// Escapes quotes and backslashes only, so a"b becomes "a\"b". Control characters go through as
// they are, and JSON does not allow them inside a string, so callers must not pass any.
std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string readAll(const std::filesystem::path& p) { return readFileBytes(p); }

// The temporary stream closes at the end of the statement, so the text is on file before a program
// that reads it is started.
void writeFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Starts python3 with `script` and `config`; reads "PORT n" from its output.
pid_t startPeer(const std::filesystem::path& dir, const char* script, const std::string& config, int& port) {
    const std::string scriptPath = (dir / "peer.py").string();
    writeFile(scriptPath, script);
    int out[2];
    // O_CLOEXEC keeps both ends out of started programs. The copy that adddup2 makes as descriptor
    // 1 does not carry the flag, so the script gets the write end as its standard output and
    // nothing else of the pipe.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {kPython, "-W", "ignore", scriptPath, config};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed right after this; while it stayed open, the read below
    // would not see end of file when the script dies early.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start python3");
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // A quiet 200 ms only leads back to the deadline check, so a slow start gets up to 20
        // seconds.
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        // End of file means the script has closed its output, as when it exits; the test for "PORT
        // " below then turns this into an exception.
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("the peer did not start: " + line);
    }
    // From "PORT 2525\n" this takes "2525\n", and stoi stops at the line end.
    port = std::stoi(line.substr(5));
    return pid;
}

// Asks with SIGTERM, looks up to 100 times at 20 ms intervals, about 2 seconds, then kills. Both
// ways end in a waitpid that reaps the child. A pid of 0 or -1 has to be turned away first, since
// kill would take it as the whole process group or as every process it may signal.
void stopPeer(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

std::vector<std::filesystem::path> filesEnding(const std::filesystem::path& dir, const std::string& ext) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ext) out.push_back(e.path());
    // A directory is listed in no fixed order. The zero-padded numbers make name order the order
    // of storing: msg-00002 comes before msg-00010.
    std::sort(out.begin(), out.end());
    return out;
}

// The strings of a flat JSON array text ["a", "b"].
std::vector<std::string> jsonStrings(const std::string& text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    // In ["a", "b"] the quotes at 1 and 3 give a, and the search goes on at 4 to find b between 6
    // and 8. Escapes are not decoded, so an escaped quote would end a string early.
    while ((p = text.find('"', p)) != std::string::npos) {
        std::size_t e = text.find('"', p + 1);
        if (e == std::string::npos) break;
        out.push_back(text.substr(p + 1, e - p - 1));
        p = e + 1;
    }
    return out;
}

// Finds a field in the flat JSON that the SMTP script writes. An array comes back as text with its
// brackets, for jsonStrings to split; a string comes back without its quotes. A missing name gives
// "". Numbers and nested objects are not handled.
std::string jsonField(const std::string& json, const std::string& name) {
    std::size_t p = json.find("\"" + name + "\":");
    if (p == std::string::npos) return {};
    // Skips the name, its two quotes and the colon: 7 characters for "from":.
    p += name.size() + 3;
    while (p < json.size() && json[p] == ' ') ++p;
    if (p < json.size() && json[p] == '[') return json.substr(p, json.find(']', p) - p + 1);
    std::size_t e = json.find('"', p + 1);
    return json.substr(p + 1, e - p - 1);
}

}  // namespace

// The program is looked up on PATH and its output is thrown away, so the exit status is all a
// caller learns. args needs at least the program's name.
int runProgram(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1 too, like one that could not
    // start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first call makes the files, and later ones return the same paths. The folder object is
// static, so it lives until the process exits.
const TestCertificates& testCertificates() {
    static std::unique_ptr<TempFolder> dir;
    static TestCertificates certs;
    if (dir) return certs;
    dir = std::make_unique<TempFolder>("zor-certs");
    const std::string d = dir->withSlash();
    // Makes a self-signed authority. CA:TRUE and keyCertSign are what let a verifying client
    // accept it as the issuer of another certificate.
    auto ca = [&](const std::string& name) {
        runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", d + name + ".key", "-out", d + name + ".pem", "-days", "3650", "-subj",
                    "/CN=ZOR Test " + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
    };
    ca("ca");
    ca("otherca");
    runProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                d + "server.key", "-out", d + "server.csr", "-subj", "/CN=127.0.0.1"});
    // Clients that connect by address look for it among the subject's alternative names. These
    // extensions come from a file of their own because the signing step below takes them from
    // -extfile, not from the request.
    writeFile(d + "ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    runProgram({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
                "-CAcreateserial", "-out", d + "server.pem", "-days", "3650", "-extfile", d + "ext.cnf"});
    certs = {d + "ca.pem", d + "server.pem", d + "server.key", d + "otherca.pem"};
    // The exit statuses above are not looked at. This file is the last one made and needs the
    // first authority and the request, so its absence shows that one of those steps failed.
    if (readAll(certs.certFile).empty()) throw std::runtime_error("openssl made no test certificate");
    return certs;
}

// The keys must match the opts[...] names in the script, which has no defaults for them. Without
// starttls no certificate is made and the two paths stay empty, which the script then does not
// read. An empty authUser turns the login off.
SmtpPeer::SmtpPeer(SmtpPeerOptions o) : dir_("zor-smtp") {
    std::string cert, key;
    if (o.starttls) {
        cert = testCertificates().certFile;
        key = testCertificates().keyFile;
    }
    const std::string config = "{\"dir\": " + jsonText(dir_.path().string()) +
                               ", \"failCode\": " + std::to_string(o.failCode) +
                               ", \"failTimes\": " + std::to_string(o.failTimes) +
                               ", \"starttls\": " + (o.starttls ? "true" : "false") + ", \"cert\": " + jsonText(cert) +
                               ", \"key\": " + jsonText(key) + ", \"user\": " + jsonText(o.authUser) +
                               ", \"password\": " + jsonText(o.authPassword) +
                               ", \"delay\": " + std::to_string(o.greetingDelaySeconds) +
                               ", \"store\": " + (o.store ? "true" : "false") + "}";
    pid_ = startPeer(dir_.path(), kSmtpScript, config, port_);
}

// The server is stopped in the destructor's body, before the member dir_ is destroyed, so it does
// not write into a folder that is going away.
SmtpPeer::~SmtpPeer() { stopPeer(pid_); }

std::vector<SmtpPeer::Message> SmtpPeer::messages() const {
    std::vector<Message> out;
    for (const auto& j : filesEnding(dir_.path(), ".json")) {
        const std::string json = readAll(j);
        Message m;
        m.mailFrom = jsonField(json, "from");
        m.rcptTos = jsonStrings(jsonField(json, "to"));
        m.login = jsonField(json, "login");
        auto eml = j;
        eml.replace_extension(".eml");
        m.data = readAll(eml);
        out.push_back(std::move(m));
    }
    return out;
}

// Counts the .json files, which appear only when complete. The check after the loop gives a wait
// of 0 seconds one look, and catches a message that came during the last sleep.
bool SmtpPeer::waitForMessages(std::size_t count, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (filesEnding(dir_.path(), ".json").size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return filesEnding(dir_.path(), ".json").size() >= count;
}

// Holds the raw bytes of all connections in order of arrival, so sessions that overlap are mixed.
// Refused messages are in it as well.
std::string SmtpPeer::transcript() const { return readAll(dir_.path() / "transcript.txt"); }

HttpsPeer::HttpsPeer(HttpsPeerOptions o) : dir_("zor-https") {
    const auto& c = testCertificates();
    const std::string config = "{\"dir\": " + jsonText(dir_.path().string()) +
                               ", \"status\": " + std::to_string(o.status) +
                               ", \"drop\": " + (o.drop ? "true" : "false") +
                               ", \"delay\": " + std::to_string(o.delaySeconds) + ", \"cert\": " + jsonText(c.certFile) +
                               ", \"key\": " + jsonText(c.keyFile) + "}";
    pid_ = startPeer(dir_.path(), kHttpsScript, config, port_);
}

HttpsPeer::~HttpsPeer() { stopPeer(pid_); }

std::string HttpsPeer::url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

int HttpsPeer::requests() const { return static_cast<int>(filesEnding(dir_.path(), ".body").size()); }

// The .headers file is written in place, not renamed, so wait until requests() counts the request
// before reading it.
std::string HttpsPeer::lastHeaders() const {
    auto files = filesEnding(dir_.path(), ".headers");
    return files.empty() ? "" : readAll(files.back());
}

std::string HttpsPeer::lastBody() const {
    auto files = filesEnding(dir_.path(), ".body");
    return files.empty() ? "" : readAll(files.back());
}

}  // namespace zor::test
