// The mail queue against a bare libcurl floor, both sending to one
// loopback SMTP server (aiosmtpd on Debian's python3):
//   - queue: 1,000 messages of a 2 KB body and a 20 KB attachment, each
//     composed by sendsmtpemail (settings read, MIME built, the file read)
//     and handed to the queue, until the queue has finished every one of
//     them, with MAXTHREADS 1 and 4;
//   - floor: the same 1,000 messages composed beforehand, sent one after
//     another over a single curl handle.
//
//   bench/mail_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "correspondence/mail_send.h"
#include "support/dataset_fixture.h"
#include "support/mail_peers.h"

namespace {

using namespace zor;

constexpr int kMessages = 1000;

// Started on first use and shared by both benchmarks, so they talk to the same server on the same
// port.
test::SmtpPeer& peer() {
    static test::SmtpPeer p({.store = false});
    return p;
}

std::string body() {
    std::string b;
    while (b.size() < 2048) b += "Dear Mary, this is a reminder of your appointment at the clinic.\r\n";
    // The line is 66 bytes long, so the loop stops at 32 copies (2,112 bytes); the cut to 2,048
    // keeps 31 whole lines and the first two characters of the next.
    return b.substr(0, 2048);
}

// Member order matters: ds is built from clock, so clock has to be declared before it.
struct Fixture {
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::TempDataSet ds{clock};
    std::string attachment;

    explicit Fixture(int threads) {
        ds.cx.ui = nullptr;
        ds.cx.g.ginifile = ds.root + "zor.ini";
        // The stream is a temporary, closed at the end of this statement, so the settings are on
        // disk before anything reads them.
        std::ofstream(ds.cx.g.ginifile) << "[EMailSettings]\r\nSMTPSERVER=127.0.0.1\r\nSMTPPORT=" << peer().port()
                                        << "\r\nFROMNAME=Clinic\r\nFROMEMAIL=clinic@x.example\r\nMAXTHREADS=" << threads
                                        << "\r\n";
        attachment = ds.root + "leaflet.pdf";
        std::string bytes(20 * 1024, '\0');
        // A fixed pattern that gives the same file on each run: bytes 0, 1 and 2 are 0, 138 and
        // 25, and the sequence repeats after 251 bytes.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
        std::ofstream(attachment, std::ios::binary) << bytes;
    }
};

void BM_QueueSend(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    const std::string text = body();
    for (auto _ : state) {
        // New routes for each iteration, so the event count waited on below starts afresh.
        MailRoutes routes;
        f.ds.cx.mail = &routes;
        for (int i = 0; i < kMessages; ++i) {
            SmtpOptions o;
            o.queue = true;
            o.actindex = "eBENCH" + std::to_string(i);
            o.attachments = {{"leaflet.pdf", f.attachment}};
            // Success here means only that the message was queued; how the sending went comes
            // later, in the lret of its event.
            if (!sendsmtpemail(f.ds.cx, "Mary Jones", "mary@x.example", "Your appointment", text, o)) {
                state.SkipWithError("not queued");
                return;
            }
        }
        // Relies on one event per message, failed ones included. The 200 microsecond sleep bounds
        // how finely the end of the run is seen.
        while (routes.ofastsender()->pendingEvents() < kMessages)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        for (const auto& ev : routes.ofastsender()->takeEvents())
            if (ev.lret != 0) state.SkipWithError("a message failed");
        // The context holds a bare pointer to routes, which is destroyed at the end of this
        // iteration.
        f.ds.cx.mail = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
// Arg becomes MAXTHREADS through the fixture. Wall time is measured because this thread mostly
// sleeps while the queue sends.
BENCHMARK(BM_QueueSend)->Arg(1)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Upload {
    const std::string* text;
    std::size_t pos;
};
// libcurl's read callback: copies what fits and moves pos on. With 20,000 bytes of text and room
// for 16,384, calls return 16,384, then 3,616, then 0, which means end of data.
size_t readUpload(char* buf, size_t size, size_t n, void* user) {
    auto* u = static_cast<Upload*>(user);
    size_t len = std::min(size * n, u->text->size() - u->pos);
    std::memcpy(buf, u->text->data() + u->pos, len);
    u->pos += len;
    return len;
}

void BM_BareCurlFloor(benchmark::State& state) {
    Fixture f(1);
    MimeMessage m;
    m.from = {"Clinic", "clinic@x.example"};
    m.to = {{"Mary Jones", "mary@x.example"}};
    m.subject = "Your appointment";
    m.body = body();
    m.attachments = {{"leaflet.pdf", f.attachment}};
    std::vector<std::string> messages;
    // Composed outside the timed loop, so the floor measures sending alone.
    for (int i = 0; i < kMessages; ++i) messages.push_back(composeMime(m).text);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    const std::string url = "smtp://127.0.0.1:" + std::to_string(peer().port());
    curl_slist* rcpt = curl_slist_append(nullptr, "<mary@x.example>");
    for (auto _ : state) {
        for (const auto& msg : messages) {
            Upload up{&msg, 0};
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<clinic@x.example>");
            // libcurl keeps the pointer without copying the list, so rcpt is freed only after the
            // last transfer.
            curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
            curl_easy_setopt(curl, CURLOPT_READDATA, &up);
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            // The cast matters: curl_easy_setopt is variadic and reads this argument as a
            // curl_off_t.
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(msg.size()));
            if (curl_easy_perform(curl) != CURLE_OK) {
                state.SkipWithError("not sent");
                break;
            }
        }
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BareCurlFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
