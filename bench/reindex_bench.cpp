// The reindex against bare SQLite, on a data set of 100,000 clients and
// 1,000,000 appointments:
//   - the full run's rebuild and pack (every listed table's tags rebuilt
//     from `reindex`, each table in its transaction, then one VACUUM)
//     against a bare REINDEX of the whole database and a VACUUM;
//   - the single-table run for `appointm` (redocdx with its admission, the
//     run lock and the accessibility test) against a bare REINDEX of
//     appointm's indexes;
//   - the archiving of 100,000 audit rows of last month, as a rate.
// Both sides run on the same database with the same settings; neither
// changes what the other reads. The data set is made once per run in a
// temporary folder.
//
//   bench/reindex_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/context.h"
#include "maintenance/archiving.h"
#include "maintenance/reindex.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "support/dataset_fixture.h"
#include "support/scripted_ui.h"
#include "support/bench_data.h"

namespace {

using namespace zor;
using runtime::Value;
using bench::clientNo;
using bench::key;
using bench::seconds;

struct ReindexWorld {
    static constexpr int kClients = 100000;
    static constexpr int kAppointments = 1000000;
    test::TempDataSet ds{runtime::systemClock()};
    Context& cx = ds.cx;
    test::ScriptedUi yes;

    ReindexWorld() {
        yes.onBox = [](const test::ScriptedUi::Box& b) {
            return (b.flags & ui::kButtonMask) == ui::kYesNo ? ui::kYes : ui::kOk;
        };
        cx.ui = &yes;
        auto t0 = std::chrono::steady_clock::now();
        auto& c = ds.session.conn();
        c.exec("PRAGMA synchronous=OFF");
        c.exec("PRAGMA cache_size=-262144");  // 256 MB while the rows go in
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
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (int i = 0; i < kAppointments; ++i) {
            appt.bind(1, Value(key("APT001", i)));
            appt.bind(2, Value(clientNo(i % kClients)));
            appt.bind(3, Value(runtime::Date::fromYmd(2020, 1, 1).plusDays(i / 800)));
            appt.bind(4, Value(std::to_string(8 + i % 10) + ":00"));
            appt.bind(5, Value("THERAPIST" + std::to_string(i % 12)));
            appt.bind(6, Value(key("EVT001", i)));
            appt.run();
            appt.reset();
        }
        tx.commit();
        c.exec("PRAGMA cache_size=-2000");  // back to SQLite's default for the runs
        c.exec("PRAGMA synchronous=FULL");
        ::sync();
        std::fprintf(stderr, "reindex data set made in %.1f s\n", seconds(t0));
    }
};

ReindexWorld& world() {
    static ReindexWorld w;
    return w;
}

// The full run's rebuild and pack, as the run does them.
void BM_FullRebuildAndPack_Layer(benchmark::State& state) {
    ReindexWorld& w = world();
    for (auto _ : state) {
        const auto rows = reindexRows(w.cx);
        std::size_t first = 0;
        for (std::size_t i = 1; i <= rows.size(); ++i) {
            if (i < rows.size() && rows[i].dbf == rows[first].dbf) continue;
            std::vector<ReindexRow> table(rows.begin() + static_cast<long>(first), rows.begin() + static_cast<long>(i));
            if (!rebuildTags(w.cx, rows[first].dbf, table).ok()) state.SkipWithError("rebuild failed");
            first = i;
        }
        w.cx.db.conn().exec("VACUUM main");
    }
}
BENCHMARK(BM_FullRebuildAndPack_Layer)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FullRebuildAndPack_Bare(benchmark::State& state) {
    ReindexWorld& w = world();
    for (auto _ : state) {
        w.cx.db.conn().exec("REINDEX");
        w.cx.db.conn().exec("VACUUM main");
    }
}
BENCHMARK(BM_FullRebuildAndPack_Bare)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SingleTableAppointm_Layer(benchmark::State& state) {
    ReindexWorld& w = world();
    for (auto _ : state)
        if (!redocdx(w.cx, "APPOINTM")) state.SkipWithError("redocdx failed");
}
BENCHMARK(BM_SingleTableAppointm_Layer)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SingleTableAppointm_Bare(benchmark::State& state) {
    ReindexWorld& w = world();
    for (auto _ : state) w.cx.db.conn().exec("REINDEX main.appointm");
}
BENCHMARK(BM_SingleTableAppointm_Bare)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100,000 audit rows of last month moved into their month's table file.
void BM_ArchiveAudit(benchmark::State& state) {
    ReindexWorld& w = world();
    const runtime::Date today = w.cx.db.clock().today();
    const runtime::Date lastMonth = runtime::Date::fromYmd(today.year(), today.month(), 1).plusDays(-3);
    long long moved = 0;
    double elapsed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto& c = w.ds.session.conn();
        {
            runtime::Transaction tx(c);
            runtime::Statement ins(
                c,
                "INSERT INTO main.audit (clientno, \"table\", action, date, time, indexkey, details) "
                "VALUES (?1, 'CLIENT', 'UPDATE', ?2, '10:00:00', ?3, ?4)");
            const std::string details(300, 'x');
            for (int i = 0; i < 100000; ++i) {
                ins.bind(1, Value(clientNo(i)));
                ins.bind(2, Value(lastMonth));
                ins.bind(3, Value(key("AUD001", i)));
                ins.bind(4, Value(details));
                ins.run();
                ins.reset();
            }
            tx.commit();
        }
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        moved += archiveAudit(w.cx);
        elapsed += seconds(t0);
    }
    state.counters["rows_per_s"] = elapsed > 0 ? static_cast<double>(moved) / elapsed : 0;
}
BENCHMARK(BM_ArchiveAudit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
