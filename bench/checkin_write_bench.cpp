// One whole check-in's writes against bare SQLite, on a data set of 20,000
// clients with 200,000 appointments and their visit events, made in a
// temporary folder:
//   - the kiosk's arrival path (writeArrival): the visit event that
//     geteventid finds or makes, the arrival row, and the audit row of
//     each, in its one transaction;
//   - the same four rows inserted by hand with prepared statements in one
//     transaction, each audit row's details packed the same way (zipencrypt
//     of the record's XML as recordXml writes it).
// Both run on the same connection with the session's journal settings;
// the pair runs once with synchronous FULL, the kiosk's setting, and once
// with synchronous OFF, which shows the layer's own cost without the
// disk's. The ratios are printed at the end.
//
//   bench/checkin_write_bench [--benchmark_repetitions=N] [--benchmark_min_time=SECONDS]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "checkin/arrival.h"
#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/zipdetails.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "support/dataset_fixture.h"
#include "support/ratios.h"
#include "support/bench_data.h"

namespace {

using namespace zor;
using runtime::Value;
using bench::clientNo;

constexpr int kClients = 20000;
constexpr int kAppointments = 200000;

struct World {
    test::TempDataSet ds{runtime::systemClock()};
    runtime::Session& session = ds.session;
    Context& cx = ds.cx;
    long long nextKey = 0;
    int nextClient = 0;

    World() {
        cx.ui = nullptr;
        cx.inst.systemId = "BEN001";
        populate();
    }

    void populate() {
        auto t0 = std::chrono::steady_clock::now();
        auto& c = session.conn();
        c.exec("PRAGMA synchronous=OFF");
        runtime::Transaction tx(c);
        {
            runtime::Statement ins(c,
                                   "INSERT INTO main.client (clientno, systemid, firstname, surname, fullname) "
                                   "VALUES (?1, 'BEN001', ?2, ?3, ?4)");
            for (int i = 0; i < kClients; ++i) {
                ins.bind(1, Value(clientNo(i)));
                ins.bind(2, Value("First" + std::to_string(i % 977)));
                ins.bind(3, Value("SURNAME" + std::to_string(i)));
                ins.bind(4, Value("First" + std::to_string(i % 977) + " SURNAME" + std::to_string(i)));
                ins.run();
                ins.reset();
            }
        }
        {
            runtime::Statement appt(c,
                                    "INSERT INTO main.appointm (aptindex, clientno, clientname, date, time, "
                                    "datetimlog, diaryuser, apttype, appttype, eventid) VALUES "
                                    "(?1, ?2, ?3, ?4, '09:00', ?5, 'THERAPIST', 'A', 'Routine', ?6)");
            runtime::Statement event(c, "INSERT INTO main.eventid (eventid, clientno, date) VALUES (?1, ?2, ?3)");
            for (int i = 0; i < kAppointments; ++i) {
                char key[32], ev[32];
                std::snprintf(key, sizeof key, "BEN001%016d", i);
                std::snprintf(ev, sizeof ev, "BEN002%016d", i);
                runtime::Date d = runtime::Date::fromYmd(2020, 1, 1).plusDays(i / 200);
                appt.bind(1, Value(key));
                appt.bind(2, Value(clientNo(i % kClients)));
                appt.bind(3, Value("Client " + std::to_string(i % kClients)));
                appt.bind(4, Value(d));
                appt.bind(5, Value(63000000 + i));
                appt.bind(6, Value(ev));
                appt.run();
                appt.reset();
                event.bind(1, Value(ev));
                event.bind(2, Value(clientNo(i % kClients)));
                event.bind(3, Value(d));
                event.run();
                event.reset();
            }
        }
        tx.commit();
        c.exec("PRAGMA synchronous=FULL");
        ::sync();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "data set: %d clients, %d appointments and events made in %.1f s\n", kClients,
                     kAppointments, s);
    }

    std::string freshKey() {
        char key[32];
        std::snprintf(key, sizeof key, "BEN001%016lld", 9000000000000000LL + nextKey++);
        return key;
    }
    // Each check-in another client, so each makes a new visit event of today.
    std::string nextClientNo() { return clientNo(nextClient++ % kClients); }
};

World& world() {
    static World w;
    return w;
}

void setSynchronous(bool full) {
    world().session.conn().exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
}

// ------------------------------------------------------------------ the kiosk's path

void checkinKiosk(benchmark::State& state, bool full) {
    World& w = world();
    setSynchronous(full);
    for (auto _ : state) {
        std::string clientno = w.nextClientNo();
        checkin::ArrivalInputs in{clientno, "Mary O'Brien", "O'BRIEN", "", "Assessment", "", ""};
        if (checkin::writeArrival(w.cx, in).insertResult != 1) state.SkipWithError("check-in failed");
    }
    setSynchronous(true);
}

// ------------------------------------------------------------------ by hand

// The record as written, in field order: the given values, the key, the
// add stamps, every other field empty.
AuditRecord recordOf(const runtime::Structure& fields, const UpdateList& list, const char* keyField,
                     const std::string& key, runtime::Date today, const std::string& time) {
    AuditRecord rec;
    rec.fields = fields;
    for (const auto& f : fields) {
        Value v = Value::emptyOf(f.type);
        for (const auto& [name, lv] : list)
            if (name == f.name) v = lv;
        if (f.name == keyField) v = Value(key);
        if (f.name == "adddate") v = Value(today);
        if (f.name == "addtime") v = Value(time);
        if (f.name == "adduser") v = Value("SERVER");
        rec.values.push_back(v);
    }
    return rec;
}

void checkinBare(benchmark::State& state, bool full) {
    World& w = world();
    setSynchronous(full);
    auto& c = w.session.conn();
    runtime::Statement event(c,
                             "INSERT INTO main.eventid (clientno, date, eventid, adddate, addtime, adduser) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, 'SERVER')");
    runtime::Statement appt(c,
                            "INSERT INTO main.appointm (diaryuser, clientno, clientname, date, time, datetimlog, "
                            "arrived, tarrived, apttype, appttype, newclient, eventid, aptindex, adddate, addtime, "
                            "adduser) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                            "'SERVER')");
    runtime::Statement audit(c,
                             "INSERT INTO main.audit (clientno, \"table\", action, date, time, user, details, "
                             "indexkey, fields) VALUES (?1, ?2, 'INSERT', ?3, ?4, 'SERVER', ?5, ?6, ?7)");
    const runtime::Structure eventFields = w.session.structureOf("eventid");
    const runtime::Structure apptFields = w.session.structureOf("appointm");
    auto writeAudit = [&](const std::string& clientno, const char* table, const std::string& key,
                          const std::string& details, const UpdateList& list, runtime::Date today,
                          const std::string& time) {
        audit.bind(1, Value(clientno));
        audit.bind(2, Value(table));
        audit.bind(3, Value(today));
        audit.bind(4, Value(time));
        audit.bind(5, Value::binary(details));
        audit.bind(6, Value(key));
        audit.bind(7, Value::memo(changedFieldsText(list)));
        audit.run();
        audit.reset();
    };
    for (auto _ : state) {
        std::string clientno = w.nextClientNo();
        runtime::DateTime now = w.session.clock().now();
        runtime::Date today = now.date;
        std::string time = runtime::timeText(now);
        std::string eventid = w.freshKey(), aptindex = w.freshKey();

        runtime::Transaction tx(c);
        UpdateList eventList = {{"clientno", Value(clientno)}, {"date", Value(today)}};
        event.bind(1, Value(clientno));
        event.bind(2, Value(today));
        event.bind(3, Value(eventid));
        event.bind(4, Value(today));
        event.bind(5, Value(time));
        event.run();
        event.reset();
        AuditRecord eventRecord = recordOf(eventFields, eventList, "eventid", eventid, today, time);
        writeAudit(clientno, "EVENTID", eventid, zipencrypt(w.cx, recordXml("eventid", eventRecord)), eventList,
                   today, time);

        UpdateList list = test::walkInRow(clientno, "Mary O'Brien", false, eventid);
        int i = 1;
        for (const auto& [name, v] : list) appt.bind(i++, v);
        appt.bind(13, Value(aptindex));
        appt.bind(14, Value(today));
        appt.bind(15, Value(time));
        appt.run();
        appt.reset();
        AuditRecord apptRecord = recordOf(apptFields, list, "aptindex", aptindex, today, time);
        writeAudit(clientno, "APPOINTM", aptindex, zipencrypt(w.cx, recordXml("appointm", apptRecord)), list, today,
                   time);
        tx.commit();
    }
    setSynchronous(true);
}

void BM_Checkin_Kiosk(benchmark::State& s) { checkinKiosk(s, true); }
void BM_Checkin_Bare(benchmark::State& s) { checkinBare(s, true); }
void BM_CheckinSyncOff_Kiosk(benchmark::State& s) { checkinKiosk(s, false); }
void BM_CheckinSyncOff_Bare(benchmark::State& s) { checkinBare(s, false); }

BENCHMARK(BM_Checkin_Kiosk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Checkin_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckinSyncOff_Kiosk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckinSyncOff_Bare)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
    // Five runs of each, the runs of all shuffled together, so that a busy
    // moment of the machine does not fall on one side of a pair only; the
    // ratios use the medians. Options on the command line win.
    bench::initialize(argc, argv, 5);
    world();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("check-in (synchronous FULL)", "BM_Checkin_Kiosk", "BM_Checkin_Bare", 1.3);
    reporter.ratio("check-in (synchronous OFF)", "BM_CheckinSyncOff_Kiosk", "BM_CheckinSyncOff_Bare", 1.3);
    benchmark::Shutdown();
    return 0;
}
