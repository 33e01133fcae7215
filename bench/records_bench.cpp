// Clinic-record routines against bare SQLite:
//   - redoevents over a data set of 100,000 clients and 1,000,000
//     appointments (each with its visit event, a consultation for every
//     fifth and a charge for every third), against the same reads done by
//     hand with prepared statements in one transaction: the walk of each
//     table with a keyed look-up of its event, and the walk of the events
//     with a look-up in each of the three tables;
//   - getclientbalance of one client with 10,000 and 100,000 invoices and
//     payments in the data set, against the two sums by hand: the layer's
//     figure must stay flat as the tables grow tenfold.
// The data sets are made once per run in temporary folders.
//
//   bench/records_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "foundation/context.h"
#include "records/accounts.h"
#include "records/visits.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "support/dataset_fixture.h"
#include "support/bench_data.h"

namespace {

using namespace zor;
using runtime::Value;
using bench::clientNo;
using bench::key;
using bench::seconds;

// A data set of clients with their appointments, events, consultations and charges.
struct VisitWorld {
    static constexpr int kClients = 100000;
    static constexpr int kAppointments = 1000000;
    test::TempDataSet ds{runtime::systemClock()};
    Context& cx = ds.cx;

    VisitWorld() {
        cx.ui = nullptr;
        auto t0 = std::chrono::steady_clock::now();
        auto& c = ds.session.conn();
        c.exec("PRAGMA synchronous=OFF");
        runtime::Transaction tx(c);
        runtime::Statement client(c, "INSERT INTO main.client (clientno, surname, firstname) VALUES (?1, ?2, 'Ann')");
        for (int i = 0; i < kClients; ++i) {
            client.bind(1, Value(clientNo(i)));
            client.bind(2, Value("SURNAME" + std::to_string(i)));
            client.run();
            client.reset();
        }
        runtime::Statement appt(c,
                                "INSERT INTO main.appointm (aptindex, clientno, date, time, diaryuser, eventid) "
                                "VALUES (?1, ?2, ?3, '09:00', 'THERAPIST', ?4)");
        runtime::Statement event(c, "INSERT INTO main.eventid (eventid, clientno, date) VALUES (?1, ?2, ?3)");
        runtime::Statement consult(c,
                                   "INSERT INTO main.consultation (consultid, clientno, date, eventid) "
                                   "VALUES (?1, ?2, ?3, ?4)");
        runtime::Statement charge(c,
                                  "INSERT INTO main.charges (chgindex, clientno, date, eventid, total) "
                                  "VALUES (?1, ?2, ?3, ?4, 25)");
        for (int i = 0; i < kAppointments; ++i) {
            const std::string ev = key("EVT001", i);
            const std::string cl = clientNo(i % kClients);
            const Value day(runtime::Date::fromYmd(2020, 1, 1).plusDays(i / 800));
            appt.bind(1, Value(key("APT001", i)));
            appt.bind(2, Value(cl));
            appt.bind(3, day);
            appt.bind(4, Value(ev));
            appt.run();
            appt.reset();
            event.bind(1, Value(ev));
            event.bind(2, Value(cl));
            event.bind(3, day);
            event.run();
            event.reset();
            if (i % 5 == 0) {
                consult.bind(1, Value(key("CON001", i)));
                consult.bind(2, Value(cl));
                consult.bind(3, day);
                consult.bind(4, Value(ev));
                consult.run();
                consult.reset();
            }
            if (i % 3 == 0) {
                charge.bind(1, Value(key("CHG001", i)));
                charge.bind(2, Value(cl));
                charge.bind(3, day);
                charge.bind(4, Value(ev));
                charge.run();
                charge.reset();
            }
        }
        tx.commit();
        c.exec("PRAGMA synchronous=FULL");
        ::sync();
        std::fprintf(stderr, "visit data set made in %.1f s\n", seconds(t0));
    }
};

VisitWorld& visitWorld() {
    static VisitWorld w;
    return w;
}

void BM_Redoevents_Layer(benchmark::State& state) {
    VisitWorld& w = visitWorld();
    for (auto _ : state) redoevents(w.cx);
}
BENCHMARK(BM_Redoevents_Layer)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same reads by hand: each table walked once, reading the columns the
// rebuild reads, with a keyed look-up of its event compared on client and
// day, and the events walked with a look-up in each table.
void BM_Redoevents_Bare(benchmark::State& state) {
    VisitWorld& w = visitWorld();
    auto& c = w.ds.session.conn();
    for (auto _ : state) {
        runtime::Transaction tx(c);
        long long seen = 0;
        {
            runtime::Statement empty(c, "SELECT eventid FROM main.eventid WHERE clientno = '' ORDER BY clientno");
            while (empty.step()) ++seen;
        }
        runtime::Statement eventOf(c, "SELECT rowid, clientno, date FROM main.eventid WHERE eventid = ?1 LIMIT 1");
        {
            // The appointments: the same columns the rebuild reads.
            runtime::Statement walk(c,
                                    "SELECT rowid, apttype, clientno, eventid, date, aptindex, diaryuser FROM "
                                    "main.appointm ORDER BY rowid");
            while (walk.step()) {
                eventOf.bind(1, walk.column(3));
                if (eventOf.step() && eventOf.column(1).text() == walk.column(2).text() &&
                    eventOf.column(2).text() == walk.column(4).text())
                    ++seen;
                eventOf.reset();
            }
        }
        for (const char* table : {"consultation", "charges"}) {
            runtime::Statement walk(c, std::string("SELECT rowid, eventid, clientno, date FROM main.") + table +
                                           " ORDER BY rowid");
            while (walk.step()) {
                eventOf.bind(1, walk.column(1));
                if (eventOf.step() && eventOf.column(1).text() == walk.column(2).text() &&
                    eventOf.column(2).text() == walk.column(3).text())
                    ++seen;
                eventOf.reset();
            }
        }
        runtime::Statement inAppt(c, "SELECT 1 FROM main.appointm WHERE eventid = ?1 LIMIT 1");
        runtime::Statement inCons(c, "SELECT 1 FROM main.consultation WHERE eventid = ?1 LIMIT 1");
        runtime::Statement inChg(c, "SELECT 1 FROM main.charges WHERE eventid = ?1 LIMIT 1");
        runtime::Statement events(c, "SELECT eventid FROM main.eventid ORDER BY rowid");
        while (events.step()) {
            Value id = events.column(0);
            bool named = false;
            for (runtime::Statement* st : {&inAppt, &inCons, &inChg}) {
                st->bind(1, id);
                named = st->step();
                st->reset();
                if (named) break;
            }
            if (named) ++seen;
        }
        tx.commit();
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_Redoevents_Bare)->Unit(benchmark::kMillisecond)->Iterations(1);

// A data set with `rows` invoices and as many payments, ten of each per
// client, so that one client's figures stay the same as the tables grow.
struct AccountWorld {
    test::TempDataSet ds{runtime::systemClock()};
    Context& cx = ds.cx;

    explicit AccountWorld(int rows) {
        cx.ui = nullptr;
        auto& c = ds.session.conn();
        c.exec("PRAGMA synchronous=OFF");
        runtime::Transaction tx(c);
        const int clients = rows / 10;
        runtime::Statement inv(c,
                               "INSERT INTO main.invoice (invoiceno, systemid, clientno, clienttot, clientpaid) "
                               "VALUES (?1, 'BEN001', ?2, 100, 40)");
        runtime::Statement pay(c,
                               "INSERT INTO main.payhead (payindex, clientno, payment, amountpaid) "
                               "VALUES (?1, ?2, 50, 20)");
        for (int i = 0; i < rows; ++i) {
            inv.bind(1, Value(std::to_string(i % 1000000)));
            inv.bind(2, Value(clientNo(i % clients)));
            inv.run();
            inv.reset();
            pay.bind(1, Value(key("PAY001", i)));
            pay.bind(2, Value(clientNo(i % clients)));
            pay.run();
            pay.reset();
        }
        tx.commit();
        c.exec("PRAGMA synchronous=FULL");
    }
};

AccountWorld& accountWorld(int rows) {
    static std::map<int, std::unique_ptr<AccountWorld>> worlds;
    auto& w = worlds[rows];
    if (!w) w = std::make_unique<AccountWorld>(rows);
    return *w;
}

void BM_ClientBalance_Layer(benchmark::State& state) {
    AccountWorld& w = accountWorld(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(getclientbalance(w.cx, clientNo(++i % 1000)));
}
BENCHMARK(BM_ClientBalance_Layer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ClientBalance_Bare(benchmark::State& state) {
    AccountWorld& w = accountWorld(static_cast<int>(state.range(0)));
    auto& c = w.ds.session.conn();
    runtime::Statement owed(c, "SELECT COALESCE(SUM(clienttot - clientpaid), 0) FROM main.invoice WHERE clientno = ?1");
    runtime::Statement unalloc(c,
                               "SELECT COALESCE(SUM(payment - amountpaid), 0) FROM main.payhead WHERE clientno = ?1");
    int i = 0;
    for (auto _ : state) {
        Value client(clientNo(++i % 1000));
        owed.bind(1, client);
        unalloc.bind(1, client);
        owed.step();
        unalloc.step();
        benchmark::DoNotOptimize(owed.column(0).number() - unalloc.column(0).number());
        owed.reset();
        unalloc.reset();
    }
}
BENCHMARK(BM_ClientBalance_Bare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
