// The structure upgrade's table routines against bare SQLite, on a data set
// in its 4.0.00 form (client numbers of five characters, no sync keys) with
// 100,000 clients and 1,000,000 appointments, made in a temporary folder:
//   - BM_AddColumn_*: sqlmodifytable adding a column to appointm, against a
//     bare ALTER TABLE ADD COLUMN;
//   - BM_WidenClientno_*: sqlmodifytable widening appointm.clientno C(5) to
//     C(11), against the same rebuild by hand (CREATE, INSERT ... SELECT
//     with rowid, DROP, RENAME, CREATE INDEX per tag) in one transaction;
//   - BM_IndexKey_*: tableaddindexkey on the 100,000 clients (the column
//     added, a fresh record id in every row), against a bare ALTER TABLE and
//     one prepared UPDATE per row with as many ids made beforehand.
// Each pair runs on the same connection with the session's settings; every
// iteration runs inside a transaction that is rolled back, untimed, so the
// data set stays in its old form. The ratios are printed at the end.
//
//   bench/upgrade_bench [--benchmark_repetitions=N] (3 by default, shuffled)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ids.h"
#include "maintenance/table_structure.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "support/upgrade_fixture.h"

namespace {

using namespace zor;
using runtime::Value;

constexpr int kClients = 100000;
constexpr int kAppointments = 1000000;

struct World {
    test::OldDataSet ds{runtime::systemClock(), "4.0.00"};
    runtime::Connection& conn = ds.session.conn();

    World() {
        ds.cx.ui = nullptr;
        runtime::Transaction tx(conn);
        conn.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(kClients) +
                  ") INSERT INTO main.client (clientno, surname, firstname, fullname, town) "
                  "SELECT printf('%05d', i), 'Surname' || i, 'First' || (i % 97), 'First Surname' || i, 'Town' "
                  "FROM n");
        conn.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(kAppointments) +
                  ") INSERT INTO main.appointm (aptindex, clientno, clientname, date, time, datetimlog, duration, "
                  "diaryuser, apttype, appttype) "
                  "SELECT printf('BEN001%016d', i), printf('%05d', i % " + std::to_string(kClients) +
                  " + 1), 'Client ' || (i % 1000), date('2020-01-01', '+' || (i % 1500) || ' days'), "
                  "printf('%02d:%02d', 8 + i % 10, (i % 4) * 15), 60000000 + i, 30, 'Practitioner ' || (i % 12), "
                  "'A', 'Treatment' FROM n");
        tx.commit();
    }
};

World& world() {
    static World w;
    return w;
}

// Runs `op` once per iteration inside a transaction rolled back untimed.
template <class F>
void rolledBack(benchmark::State& state, F&& op) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        auto tx = std::make_unique<runtime::Transaction>(w.conn);
        state.ResumeTiming();
        op(w);
        state.PauseTiming();
        tx.reset();
        state.ResumeTiming();
    }
}

void BM_AddColumn_Layer(benchmark::State& state) {
    rolledBack(state, [](World& w) {
        UpgradeRun run;
        if (sqlmodifytable(w.ds.cx, run, "appointm", "zbench", 10, "C") != 1) std::abort();
    });
}

void BM_AddColumn_Bare(benchmark::State& state) {
    rolledBack(state, [](World& w) {
        w.conn.exec("ALTER TABLE main.appointm ADD COLUMN zbench CHAR(10) NOT NULL DEFAULT ''");
    });
}

void BM_WidenClientno_Layer(benchmark::State& state) {
    rolledBack(state, [](World& w) {
        UpgradeRun run;
        if (sqlmodifytable(w.ds.cx, run, "appointm", "clientno", 11, "C") != 1) std::abort();
    });
}

void BM_WidenClientno_Bare(benchmark::State& state) {
    rolledBack(state, [](World& w) {
        runtime::Structure fields = runtime::readStructure(w.conn, "main", "appointm");
        std::vector<runtime::IndexDef> tags = runtime::readTags(w.conn, "main", "appointm");
        std::string columns;
        for (auto& f : fields) {
            if (f.name == "clientno") f.width = 11;
            columns += ", " + runtime::quoteIdent(f.name);
        }
        runtime::Transaction tx(w.conn);
        w.conn.exec(runtime::createTableSql("main", "appointm_new", fields));
        w.conn.exec("INSERT INTO main.appointm_new (rowid" + columns + ") SELECT rowid" + columns +
                    " FROM main.appointm");
        w.conn.exec("DROP TABLE main.appointm");
        w.conn.exec("ALTER TABLE main.appointm_new RENAME TO appointm");
        for (const auto& t : tags) w.conn.exec(runtime::createIndexSql("main", "appointm", t));
        tx.commit();
    });
}

void BM_IndexKey_Layer(benchmark::State& state) {
    rolledBack(state, [](World& w) {
        UpgradeRun run;
        if (!tableaddindexkey(w.ds.cx, run, "client") || run.xupdatesmade != 1) std::abort();
    });
}

void BM_IndexKey_Bare(benchmark::State& state) {
    World& w = world();
    std::vector<int64_t> rows;
    {
        runtime::Statement st(w.conn, "SELECT rowid FROM main.client ORDER BY rowid");
        while (st.step()) rows.push_back(st.columnInt(0));
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> ids = uniqueids(w.ds.cx, rows.size());
        auto outer = std::make_unique<runtime::Transaction>(w.conn);
        state.ResumeTiming();
        runtime::Transaction tx(w.conn);
        w.conn.exec("ALTER TABLE main.client ADD COLUMN indexkey CHAR(22) NOT NULL DEFAULT ''");
        runtime::Statement up(w.conn, "UPDATE main.client SET indexkey = ?1 WHERE rowid = ?2");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            up.bind(1, Value(ids[i]));
            up.bind(2, Value(static_cast<long long>(rows[i])));
            up.run();
            up.reset();
        }
        tx.commit();
        state.PauseTiming();
        outer.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_AddColumn_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddColumn_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidenClientno_Layer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WidenClientno_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexKey_Layer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexKey_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);

// Prints layer / bare for each pair after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The median of the repetitions when there are some, else the run.
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration && !medians_.count(r.run_name.str()))
                times_[r.run_name.str()] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times_[r.run_name.str()] = r.GetAdjustedRealTime();
                medians_.insert(r.run_name.str());
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* pair : {"AddColumn", "WidenClientno", "IndexKey"}) {
            auto layer = find(std::string("BM_") + pair + "_Layer");
            auto bare = find(std::string("BM_") + pair + "_Bare");
            if (layer > 0 && bare > 0) std::printf("%-14s layer / bare = %.2f\n", pair, layer / bare);
        }
    }

private:
    double find(const std::string& prefix) const {
        for (const auto& [name, t] : times_)
            if (name.rfind(prefix, 0) == 0) return t;
        return 0;
    }
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    // By default three repetitions, shuffled together, the ratios from the
    // medians; options on the command line come after and override these.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
