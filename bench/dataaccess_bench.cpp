// The data-access layer against bare SQLite, on a data set of 100,000
// clients and 1,000,000 appointments made in a temporary folder:
//   - a keyed dosqlselect of one client into a cursor, against a prepared
//     statement reading the same row into memory;
//   - dosqlinsert of the kiosk's 12-field arrival row with its audit row,
//     against two prepared inserts in one transaction with the details
//     packed by the same routine (zipencrypt);
//   - the packing of one record's details alone, and the opening and
//     closing of a table that every write does around its statement.
// Both sides of a pair run on the same connection, so with the same journal
// and synchronous settings; the insert pairs run once with the session's
// settings (synchronous FULL) and once with synchronous OFF, which shows
// the layer's own cost without the disk's. Each pair's ratio is printed
// at the end.
//
//   bench/dataaccess_bench [--benchmark_repetitions=N] [--benchmark_min_time=SECONDS]
//                          [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/zipdetails.h"
#include "schema/dataset.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "support/dataset_fixture.h"

namespace {

using namespace zor;
using runtime::Value;

constexpr int kClients = 100000;
constexpr int kAppointments = 1000000;

std::string clientNo(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%05dBEN001", i % 100000);
    return b;
}

struct World {
    // The benchmark's own throwaway data set, made as the tests make theirs,
    // on the real clock.
    test::TempDataSet ds{runtime::systemClock()};
    runtime::Session& session = ds.session;
    Context& cx = ds.cx;
    long long nextKey = 0;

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
                                   "INSERT INTO main.client (clientno, systemid, firstname, surname, fullname, dob, "
                                   "telmobile, email) VALUES (?1, 'BEN001', ?2, ?3, ?4, ?5, ?6, ?7)");
            for (int i = 0; i < kClients; ++i) {
                std::string first = "First" + std::to_string(i % 977);
                std::string sur = "SURNAME" + std::to_string(i);
                ins.bind(1, Value(clientNo(i)));
                ins.bind(2, Value(first));
                ins.bind(3, Value(sur));
                ins.bind(4, Value(first + " " + sur));
                ins.bind(5, Value(runtime::Date::fromYmd(1950 + i % 60, 1 + i % 12, 1 + i % 28)));
                ins.bind(6, Value("07700 900" + std::to_string(i % 1000)));
                ins.bind(7, Value("client" + std::to_string(i) + "@example.org"));
                ins.run();
                ins.reset();
            }
        }
        {
            runtime::Statement ins(c,
                                   "INSERT INTO main.appointm (aptindex, clientno, clientname, date, time, "
                                   "datetimlog, diaryuser, apttype, appttype, eventid) VALUES "
                                   "(?1, ?2, ?3, ?4, ?5, ?6, 'THERAPIST', 'A', 'Routine', ?7)");
            for (int i = 0; i < kAppointments; ++i) {
                char key[32];
                std::snprintf(key, sizeof key, "BEN001%016d", i);
                runtime::Date d = runtime::Date::fromYmd(2020, 1, 1).plusDays(i / 800);
                ins.bind(1, Value(key));
                ins.bind(2, Value(clientNo(i % kClients)));
                ins.bind(3, Value("Client " + std::to_string(i % kClients)));
                ins.bind(4, Value(d));
                ins.bind(5, Value("09:00"));
                ins.bind(6, Value(63000000 + i));
                ins.bind(7, Value(key));
                ins.run();
                ins.reset();
            }
        }
        tx.commit();
        c.exec("PRAGMA synchronous=FULL");
        // The data set was written without syncing: flush it now, or the
        // first synced benchmark pays for writing the whole file to disk.
        ::sync();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "data set: %d clients, %d appointments made in %.1f s\n", kClients, kAppointments, s);
    }

    std::string freshKey() {
        char key[32];
        std::snprintf(key, sizeof key, "BEN001%016lld", 9000000000000000LL + nextKey++);
        return key;
    }

    UpdateList walkIn(const std::string& eventid) {
        return test::walkInRow("00042BEN001", "Mary O'Brien", false, eventid);
    }
};

World& world() {
    static World w;
    return w;
}

void setSynchronous(bool full) { world().session.conn().exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF"); }

// ------------------------------------------------------------------ select

void BM_Select_Layer(benchmark::State& state) {
    World& w = world();
    std::mt19937 rng(1);
    for (auto _ : state) {
        runtime::Params p = {{"c", Value(clientNo(static_cast<int>(rng() % kClients)))}};
        int n = dosqlselect(w.cx, "*", "client", "CURSOR", "cl", "clientno = :c", {}, {}, {}, p);
        if (n != 1) state.SkipWithError("select did not find the client");
    }
}

void BM_Select_Bare(benchmark::State& state) {
    World& w = world();
    std::mt19937 rng(1);
    runtime::Statement st(w.session.conn(), "SELECT * FROM main.client WHERE clientno = ?1");
    std::vector<Value> row;
    for (auto _ : state) {
        st.bind(1, Value(clientNo(static_cast<int>(rng() % kClients))));
        row.clear();
        if (st.step()) {
            int cols = st.columnCount();
            for (int i = 0; i < cols; ++i) row.push_back(st.column(i));
        }
        st.reset();
        benchmark::DoNotOptimize(row.data());
        if (row.empty()) state.SkipWithError("bare select did not find the client");
    }
}

// ------------------------------------------------------------------ audited insert

void insertLayer(benchmark::State& state, bool full) {
    World& w = world();
    setSynchronous(full);
    for (auto _ : state) {
        std::string key = w.freshKey();
        if (dosqlinsert(w.cx, "appointm", w.walkIn(key), "aptindex", key) != 1) state.SkipWithError("insert failed");
    }
    setSynchronous(true);
}

void insertBare(benchmark::State& state, bool full) {
    World& w = world();
    setSynchronous(full);
    auto& c = w.session.conn();
    runtime::Statement appt(c,
                            "INSERT INTO main.appointm (diaryuser, clientno, clientname, date, time, datetimlog, "
                            "arrived, tarrived, apttype, appttype, newclient, eventid, aptindex, adddate, addtime, "
                            "adduser) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    runtime::Statement audit(c,
                             "INSERT INTO main.audit (clientno, \"table\", action, date, time, user, details, "
                             "indexkey, fields) VALUES (?1, 'APPOINTM', 'INSERT', ?2, ?3, 'SERVER', ?4, ?5, ?6)");
    runtime::Structure fields = w.session.structureOf("appointm");
    runtime::Date today = runtime::Date::fromYmd(2024, 3, 15);
    for (auto _ : state) {
        std::string key = w.freshKey();
        UpdateList list = w.walkIn(key);
        runtime::Transaction tx(c);
        int i = 1;
        for (const auto& [name, v] : list) appt.bind(i++, v);
        appt.bind(13, Value(key));
        appt.bind(14, Value(today));
        appt.bind(15, Value("09:30:00"));
        appt.bind(16, Value("SERVER"));
        appt.run();
        appt.reset();
        // The record as written, in field order, for its details.
        AuditRecord rec;
        rec.fields = fields;
        for (const auto& f : fields) {
            Value v = Value::emptyOf(f.type);
            for (const auto& [name, lv] : list)
                if (name == f.name) v = lv;
            if (f.name == "aptindex") v = Value(key);
            if (f.name == "adddate") v = Value(today);
            if (f.name == "addtime") v = Value("09:30:00");
            if (f.name == "adduser") v = Value("SERVER");
            rec.values.push_back(v);
        }
        std::string details = zipencrypt(w.cx, recordXml("appointm", rec));
        audit.bind(1, Value("00042BEN001"));
        audit.bind(2, Value(today));
        audit.bind(3, Value("09:30:00"));
        audit.bind(4, Value::binary(details));
        audit.bind(5, Value(key));
        audit.bind(6, Value::memo(changedFieldsText(list)));
        audit.run();
        audit.reset();
        tx.commit();
    }
    setSynchronous(true);
}

void BM_Insert_Layer(benchmark::State& s) { insertLayer(s, true); }
void BM_Insert_Bare(benchmark::State& s) { insertBare(s, true); }
void BM_InsertSyncOff_Layer(benchmark::State& s) { insertLayer(s, false); }
void BM_InsertSyncOff_Bare(benchmark::State& s) { insertBare(s, false); }

// ------------------------------------------------------------------ where the time goes

// What every write does around its statement: open its table by name in a
// work area (structure, shared-use lock) and close it again.
void BM_OpenCloseTable(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.session.use("appointm");
        w.session.close("appointm");
    }
}

// ------------------------------------------------------------------ packing

void BM_PackDetails(benchmark::State& state) {
    World& w = world();
    runtime::Structure fields = w.session.structureOf("appointm");
    AuditRecord rec;
    rec.fields = fields;
    for (const auto& f : fields) rec.values.push_back(Value::emptyOf(f.type));
    std::string xml = recordXml("appointm", rec);
    for (auto _ : state) {
        std::string packed = zipencrypt(w.cx, xml);
        benchmark::DoNotOptimize(packed.data());
    }
}

BENCHMARK(BM_Select_Layer);
BENCHMARK(BM_Select_Bare);
BENCHMARK(BM_Insert_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Insert_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertSyncOff_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertSyncOff_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCloseTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackDetails)->Unit(benchmark::kMicrosecond);

// Collects each benchmark's time per iteration for the ratios: the median
// of its repetitions when there are several, else its one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const std::string name = r.run_name.str();
            const double t = r.GetAdjustedRealTime() * unitNs(r.time_unit);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    ns[name] = t;
                    median.insert(name);
                }
            } else if (r.iterations > 0 && !median.count(name)) {
                ns[name] = t;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static double unitNs(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond: return 1;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            default: return 1e9;
        }
    }
    std::map<std::string, double> ns;
    std::set<std::string> median;
};

}  // namespace

int main(int argc, char** argv) {
    // By default each benchmark runs five times, the runs of all benchmarks
    // shuffled together, so that a busy moment of the machine does not fall
    // on one side of a pair only; the ratios use the medians. Options given
    // on the command line come after these and win.
    std::vector<char*> args(argv, argv + argc);
    static char reps[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {reps, interleave});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    world();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* label, const char* layer, const char* bare, double target) {
        auto a = reporter.ns.find(layer), b = reporter.ns.find(bare);
        if (a == reporter.ns.end() || b == reporter.ns.end() || b->second <= 0) return;
        double r = a->second / b->second;
        std::printf("%-34s layer %10.1f us  bare %10.1f us  ratio %5.2f  (target %.1f) %s\n", label, a->second / 1e3,
                    b->second / 1e3, r, target, r <= target ? "ok" : "OVER");
    };
    std::printf("\n");
    ratio("keyed select into a cursor", "BM_Select_Layer", "BM_Select_Bare", 3.0);
    ratio("audited insert (synchronous FULL)", "BM_Insert_Layer", "BM_Insert_Bare", 1.5);
    ratio("audited insert (synchronous OFF)", "BM_InsertSyncOff_Layer", "BM_InsertSyncOff_Bare", 1.5);
    if (auto p = reporter.ns.find("BM_PackDetails"); p != reporter.ns.end())
        std::printf("%-34s %10.1f us\n", "packing one record's details", p->second / 1e3);
    if (auto p = reporter.ns.find("BM_OpenCloseTable"); p != reporter.ns.end())
        std::printf("%-34s %10.1f us\n", "opening and closing a table", p->second / 1e3);
    benchmark::Shutdown();
    return 0;
}
