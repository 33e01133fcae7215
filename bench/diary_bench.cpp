// The diary look-ups as the appointments grow: `getslotminute` (the working
// period that covers a moment, from the work table cdiarwk) and
// `checkfullconflict` (the room check of a booking against the other 49
// diary users' neighbouring entries in appointm) over a diary week of 50
// users, with appointm holding 100,000, 300,000 and then 1,000,000 rows.
// Both must stay flat: they seek on the tags `day` and `chdatetiml`, never
// scan. Beside them, the room check's 98 neighbour look-ups as bare
// prepared statements on the same index, which is the floor of what the
// check can cost.
//
// The data set is made in a temporary folder: 12 weeks of working periods
// (50 users, two periods a day, 8,400 rows), and appointments of 30 minutes
// spread at random over four years of the 50 diaries; the rows are added
// between the sizes, so each size's figures are taken on the same data set
// grown. At the start the query plans of the neighbour look-ups are printed.
//
//   bench/diary_bench [--benchmark_repetitions=N] [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataenv.h"
#include "foundation/datetime.h"
#include "records/diary.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "schema/clinic.h"
#include "support/dataset_fixture.h"

namespace {

using namespace zor;
using runtime::Date;
using runtime::Value;

constexpr int kUsers = 50;
constexpr int kWeeks = 12;
const Date kFirstDay = Date::fromYmd(2022, 1, 3);       // a Monday; appointments cover four years from it
constexpr int kDays = 4 * 364;
const Date kBenchMonday = Date::fromYmd(2023, 6, 5);    // the diary week the look-ups ask about

std::string userName(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "THERAPIST%02d", i);
    return b;
}

std::string timeOf(int minutes) { return mins2time(minutes); }

struct World {
    test::TempDataSet ds{runtime::systemClock()};
    runtime::Session& session = ds.session;
    Context& cx = ds.cx;
    long long rows = 0;
    std::mt19937 rng{7};

    World() {
        cx.ui = nullptr;  // the conflict question, if any, answers its default
        cx.g.gslotminute = 15;
        auto& c = session.conn();
        c.exec("PRAGMA synchronous=OFF");
        {
            runtime::Transaction tx(c);
            runtime::Statement ins(c,
                                   "INSERT INTO main.diarweek (diaryuser, wcommdate, day, starttime, endtime, "
                                   "slotminute, slotdesc, location) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Clinic', 'Main')");
            static const char* kDayNames[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY",
                                              "FRIDAY", "SATURDAY", "SUNDAY"};
            for (int w = 0; w < kWeeks; ++w)
                for (int u = 0; u < kUsers; ++u)
                    for (int d = 0; d < 7; ++d)
                        for (auto [start, end] : {std::pair{"08:00", "13:00"}, std::pair{"14:00", "19:00"}}) {
                            ins.bind(1, Value(userName(u)));
                            ins.bind(2, Value(kBenchMonday.plusDays(7 * (w - kWeeks / 2))));
                            ins.bind(3, Value(kDayNames[d]));
                            ins.bind(4, Value(start));
                            ins.bind(5, Value(end));
                            ins.bind(6, Value(u % 3 == 0 ? 0 : 20));
                            ins.run();
                            ins.reset();
                        }
            runtime::Statement cfg(c, "INSERT INTO main.apptcfg (treatrooms) VALUES (100)");
            cfg.run();
            tx.commit();
        }
        runtime::MemVars::Array users;
        for (int u = 0; u < kUsers; ++u) users.push_back({Value(userName(u))});
        cx.db.vars.setArray("adiaryuser", users);
        loaddiarweek(cx);  // the work table with its tags, filled from diarweek
        cx.db.close("cdiarwk");
    }

    // Adds appointments until appointm holds `target` rows.
    void growTo(long long target) {
        if (rows >= target) return;
        auto t0 = std::chrono::steady_clock::now();
        auto& c = session.conn();
        runtime::Transaction tx(c);
        runtime::Statement ins(c,
                               "INSERT INTO main.appointm (aptindex, clientno, clientname, date, time, datetimlog, "
                               "duration, diaryuser, apttype) VALUES (?1, ?2, 'Client', ?3, ?4, ?5, 30, ?6, ?7)");
        for (; rows < target; ++rows) {
            char key[32];
            std::snprintf(key, sizeof key, "BEN001%016lld", rows);
            char client[16];
            std::snprintf(client, sizeof client, "%05dBEN001", static_cast<int>(rng() % 100000));
            Date d = kFirstDay.plusDays(static_cast<int>(rng() % kDays));
            std::string t = timeOf(8 * 60 + 10 * static_cast<int>(rng() % 60));
            ins.bind(1, Value(key));
            ins.bind(2, Value(client));
            ins.bind(3, Value(d));
            ins.bind(4, Value(t));
            ins.bind(5, Value(static_cast<long long>(DT2MINS(d, t))));
            ins.bind(6, Value(userName(static_cast<int>(rng() % kUsers))));
            ins.bind(7, Value(rng() % 20 == 0 ? "U" : ""));
            ins.run();
            ins.reset();
        }
        tx.commit();
        ::sync();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "appointm grown to %lld rows in %.1f s\n", rows, s);
    }

    // A moment of the bench week: a user, a date and a time on the 10-minute grid.
    struct Moment {
        std::string user;
        Date date;
        std::string time;
    };
    Moment moment(std::mt19937& r) {
        Moment m;
        m.user = userName(static_cast<int>(r() % kUsers));
        m.date = kBenchMonday.plusDays(static_cast<int>(r() % 7));
        m.time = timeOf(8 * 60 + 10 * static_cast<int>(r() % 66));
        return m;
    }
};

World& world() {
    static World w;
    return w;
}

const std::string& neighbourKey() {
    static const std::string key = schema::findTable("appointm")->index("chdatetiml")->expression;
    return key;
}

void printPlans() {
    World& w = world();
    w.growTo(1000);
    const std::string& key = neighbourKey();
    for (const char* dir : {"<", ">="}) {
        std::string order = std::string(dir) == "<" ? " DESC, rowid DESC" : ", rowid";
        runtime::Statement st(w.session.conn(),
                              "EXPLAIN QUERY PLAN SELECT diaryuser, date, datetimlog, duration FROM main.appointm "
                              "WHERE " + key + " " + dir + " ?1 AND apttype NOT IN ('U', 'A', 'N') AND rowid <> ?2 "
                              "ORDER BY " + key + order + " LIMIT 1");
        st.bind(1, Value("x")).bind(2, Value(0));
        while (st.step()) std::fprintf(stderr, "plan (%s): %s\n", dir, st.columnText(3).c_str());
    }
}

void BM_GetSlotMinute(benchmark::State& state) {
    World& w = world();
    w.growTo(state.range(0));
    std::mt19937 r(11);
    long long found = 0;
    for (auto _ : state) {
        World::Moment m = w.moment(r);
        SlotFlags flags;
        benchmark::DoNotOptimize(getslotminute(w.cx, m.user, m.date, m.time, 30, flags));
        found += flags.xslotfound;
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_CheckFullConflict(benchmark::State& state) {
    World& w = world();
    w.growTo(state.range(0));
    std::mt19937 r(13);
    for (auto _ : state) {
        World::Moment m = w.moment(r);
        DiaryBooking b{m.user, m.date, m.time, static_cast<double>(DT2MINS(m.date, m.time)), 30};
        if (!checkfullconflict(w.cx, "", b)) state.SkipWithError("the check asked");
    }
}

// The check's floor: its two neighbour look-ups for each of the other 49
// users, as prepared statements on the same index, with nothing else.
void BM_NeighbourQueriesBare(benchmark::State& state) {
    World& w = world();
    w.growTo(state.range(0));
    const std::string& key = neighbourKey();
    const std::string fields = "SELECT diaryuser, date, datetimlog, duration FROM main.appointm WHERE ";
    const std::string visible = " AND apttype NOT IN ('U', 'A', 'N') AND rowid <> ?2";
    runtime::Statement before(w.session.conn(),
                              fields + key + " < ?1" + visible + " ORDER BY " + key + " DESC, rowid DESC LIMIT 1");
    runtime::Statement after(w.session.conn(),
                             fields + key + " >= ?1" + visible + " ORDER BY " + key + ", rowid LIMIT 1");
    std::mt19937 r(13);
    long long hits = 0;
    for (auto _ : state) {
        World::Moment m = w.moment(r);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%12lld", static_cast<long long>(DT2MINS(m.date, m.time)));
        for (int u = 0; u < kUsers; ++u) {
            std::string user = userName(u);
            if (user == m.user) continue;
            Value k(padr(user, 30) + stamp);
            for (runtime::Statement* st : {&before, &after}) {
                st->bind(1, k).bind(2, Value(0));
                if (st->step()) hits += st->columnInt(2) > 0;
                st->reset();
            }
        }
    }
    benchmark::DoNotOptimize(hits);
}

// Sizes in ascending order: the table only grows (so the repetitions must
// not be interleaved across benchmarks).
BENCHMARK(BM_GetSlotMinute)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckFullConflict)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NeighbourQueriesBare)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetSlotMinute)->Arg(300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckFullConflict)->Arg(300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NeighbourQueriesBare)->Arg(300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetSlotMinute)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckFullConflict)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NeighbourQueriesBare)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    printPlans();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
