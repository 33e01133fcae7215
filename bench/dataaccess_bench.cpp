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
// The kiosk's two hot paths run on three data sets of their own (10,000
// clients with 100,000 appointments, 100,000 with 1,000,000, 1,000,000 with
// 5,000,000; each made once per run, when a benchmark first needs it):
//   - the client search (findClients) by surname, by surname and first
//     name, and with the birthday, against one prepared indexed statement
//     reading the same rows;
//   - the waiting-room refresh (dosummary: on-duty lists and today's
//     waiting list), against two prepared statements and one reading of
//     the on-duty file.
// Every surname belongs to four clients and every day has 1,000
// appointments, so a flat figure across the sizes means the work does not
// grow with the table.
//
//   bench/dataaccess_bench [--benchmark_repetitions=N] [--benchmark_min_time=SECONDS]
//                          [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "checkin/client_search.h"
#include "checkin/waiting_room.h"
#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/zipdetails.h"
#include "platform/profile.h"
#include "runtime/structure.h"
#include "schema/clinic.h"
#include "schema/dataset.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "support/dataset_fixture.h"
#include "support/ratios.h"
#include "support/bench_data.h"

namespace {

using namespace zor;
using runtime::Value;
using bench::clientNo;

constexpr int kClients = 100000;
constexpr int kAppointments = 1000000;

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


// ------------------------------------------------------------------ the kiosk's hot paths

constexpr int kAppointmentsPerDay = 1000;
constexpr int kClientsPerSurname = 4;
const char* const kFirstNames[] = {"MARY", "JOHN", "ANNE", "PETER", "SARAH", "DAVID", "EMMA", "JAMES",
                                   "KATE", "PAUL", "LUCY", "MARK", "JANE", "TOM", "ALICE", "SIMON"};
constexpr int kFirstNameCount = static_cast<int>(sizeof kFirstNames / sizeof kFirstNames[0]);

// A surname of letters only, as the kiosk's keyboard types them: one per
// four clients.
std::string surnameOf(int client) {
    int n = client / kClientsPerSurname;
    std::string s = "SUR";
    do {
        s += static_cast<char>('A' + n % 26);
        n /= 26;
    } while (n > 0);
    return s;
}
// The four clients of a surname have four different first names.
std::string firstNameOf(int client) {
    return kFirstNames[(client % kClientsPerSurname + client / kClientsPerSurname * 3) % kFirstNameCount];
}
runtime::Date dobOf(int client) { return runtime::Date::fromYmd(1940 + client % 70, 1 + client % 12, 1 + client % 28); }

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// A kiosk data set: `clients` clients, `appointments` appointments at 1,000
// a day ending today (the set's fake clock), ten user profiles of whom six
// practitioners are on duty, and today's waiting patients.
struct KioskSet {
    runtime::FakeClock clock{runtime::DateTime{runtime::Date::fromYmd(2026, 12, 26), 10 * 3600 * 1000}};
    test::TempDataSet ds{clock};
    Context& cx = ds.cx;
    int clients, appointments;
    std::string onDutyFile;

    KioskSet(int c, int a) : clients(c), appointments(a) {
        cx.ui = nullptr;
        onDutyFile = checkin::onDutyFilePath(ds.root);
        auto t0 = std::chrono::steady_clock::now();
        populate();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "kiosk data set: %d clients, %d appointments made in %.1f s\n", clients, appointments, s);
    }

    // One transaction of prepared inserts into the tables without their
    // tags, which are made afterwards from the catalogue.
    void populate() {
        auto& c = ds.session.conn();
        c.exec("PRAGMA synchronous=OFF");
        c.exec("PRAGMA cache_size=-262144");
        for (const char* table : {"client", "appointm"})
            for (const auto& tag : schema::findTable(table)->indexes)
                c.exec("DROP INDEX main." + runtime::quoteIdent(runtime::indexName(table, tag.tag)));
        runtime::Transaction tx(c);
        {
            runtime::Statement ins(c,
                                   "INSERT INTO main.client (clientno, systemid, firstname, surname, fullname, dob) "
                                   "VALUES (?1, 'BEN001', ?2, ?3, ?4, ?5)");
            for (int i = 0; i < clients; ++i) {
                char no[16];
                std::snprintf(no, sizeof no, "%07dBEN", i);
                std::string first = firstNameOf(i), sur = surnameOf(i);
                ins.bind(1, Value(std::string(no)));
                ins.bind(2, Value(first));
                ins.bind(3, Value(sur));
                ins.bind(4, Value(first + " " + sur));
                ins.bind(5, Value(dobOf(i)));
                ins.run();
                ins.reset();
            }
        }
        {
            runtime::Statement ins(c,
                                   "INSERT INTO main.appointm (aptindex, clientno, clientname, date, time, diaryuser, "
                                   "arrived, beingseen, complete, apttype, appttype, eventid) VALUES "
                                   "(?1, ?2, ?3, ?4, ?5, 'THERAPIST', ?6, ?7, ?8, 'A', 'Routine', ?1)");
            const int days = appointments / kAppointmentsPerDay;
            runtime::Date first = clock.today().plusDays(-(days - 1));
            for (int i = 0; i < appointments; ++i) {
                char key[32], time[8];
                std::snprintf(key, sizeof key, "BEN001%016d", i);
                int slot = i % kAppointmentsPerDay;
                std::snprintf(time, sizeof time, "%02d:%02d", 8 + slot / 100, slot % 100 * 6 / 10);
                runtime::Date d = first.plusDays(i / kAppointmentsPerDay);
                bool today = d == clock.today();
                int client = static_cast<int>((static_cast<long long>(i) * 7919) % clients);
                ins.bind(1, Value(key));
                ins.bind(2, Value(std::to_string(client)));
                ins.bind(3, Value(firstNameOf(client) + " " + surnameOf(client)));
                ins.bind(4, Value(d));
                ins.bind(5, Value(std::string(time)));
                // Past days: seen and complete. Today: one in fifty arrived
                // and waiting, one in a hundred being seen.
                ins.bind(6, Value(!today || slot % 50 == 0 || slot % 100 == 1));
                ins.bind(7, Value(today && slot % 100 == 1));
                ins.bind(8, Value(!today));
                ins.run();
                ins.reset();
            }
        }
        {
            runtime::Statement ins(c, "INSERT INTO main.uprofile (user_name, practitner, discipline) VALUES (?1, ?2, ?3)");
            const char* users[][3] = {{"ALAN", "YES", "Physiotherapy"}, {"BETH", "YES", "Osteopathy"},
                                      {"CARL", "YES", "Chiropractic"},  {"DINA", "YES", "Sports Therapy"},
                                      {"EVAN", "YES", "Physiotherapy"}, {"FAYE", "YES", "Osteopathy"},
                                      {"GARY", "", "Reception"},        {"HANA", "YES", "Physiotherapy"},
                                      {"IVAN", "", "Accounts"},         {"JUNE", "YES", "Chiropractic"}};
            for (const auto& u : users) {
                ins.bind(1, Value(u[0])).bind(2, Value(u[1])).bind(3, Value(u[2]));
                ins.run();
                ins.reset();
            }
        }
        tx.commit();
        for (const char* table : {"client", "appointm"})
            for (const auto& tag : schema::findTable(table)->indexes)
                c.exec(runtime::createIndexSql("main", table, tag));
        c.exec("PRAGMA cache_size=-2000");
        c.exec("PRAGMA synchronous=FULL");
        std::ofstream(onDutyFile, std::ios::binary)
            << "[OnDuty]\r\nALAN=1\r\nBETH=1\r\nCARL=1\r\nDINA=1\r\nEVAN=0\r\nFAYE=1\r\nGARY=1\r\nHANA=1\r\n";
        ::sync();
    }
};

// The kiosk data set of a size, made at its first use and kept for the run.
int appointmentsFor(int clients) { return clients <= 10000 ? 100000 : clients <= 100000 ? 1000000 : 5000000; }

KioskSet& kioskSet(int clients) {
    static std::map<int, std::unique_ptr<KioskSet>> sets;
    auto& set = sets[clients];
    if (!set) set = std::make_unique<KioskSet>(clients, appointmentsFor(clients));
    return *set;
}

enum class SearchKind { Surname = 0, SurnameFirstName = 1, Birthday = 2 };
const char* const kSearchNames[] = {"surname", "surname+firstname", "birthday"};

checkin::SearchInputs searchFor(int client, SearchKind kind) {
    checkin::SearchInputs in;
    in.surname = surnameOf(client);
    if (kind != SearchKind::Surname) in.firstname = firstNameOf(client);
    if (kind == SearchKind::Birthday) {
        runtime::Date dob = dobOf(client);
        in.birthdaymonth = kMonths[dob.month() - 1];
        in.birthdayday = std::to_string(dob.dayOfMonth());
    }
    return in;
}

std::size_t expectedMatches(SearchKind kind) { return kind == SearchKind::Surname ? kClientsPerSurname : 1; }

void searchLayer(benchmark::State& state, int clients, SearchKind kind) {
    KioskSet& k = kioskSet(clients);
    std::mt19937 rng(7);
    for (auto _ : state) {
        int client = static_cast<int>(rng() % static_cast<unsigned>(clients / kClientsPerSurname * kClientsPerSurname));
        std::vector<checkin::ClientMatch> found = checkin::findClients(k.cx, searchFor(client, kind));
        if (found.size() != expectedMatches(kind)) state.SkipWithError("the search found another number of clients");
        benchmark::DoNotOptimize(found.data());
    }
}

// The same question as one prepared statement through the same tag, the
// rows read into memory.
void searchBare(benchmark::State& state, int clients, SearchKind kind) {
    KioskSet& k = kioskSet(clients);
    std::string sql =
        "SELECT clientno, firstname, surname, fullname, dob FROM main.client WHERE rtrim(upper(surname)) = ?1";
    if (kind != SearchKind::Surname) sql += " AND rtrim(upper(firstname)) = ?2";
    if (kind == SearchKind::Birthday)
        sql += " AND CAST(strftime('%m', dob) AS INTEGER) = ?3 AND CAST(strftime('%d', dob) AS INTEGER) = ?4";
    runtime::Statement st(k.ds.session.conn(), sql);
    std::mt19937 rng(7);
    for (auto _ : state) {
        int client = static_cast<int>(rng() % static_cast<unsigned>(clients / kClientsPerSurname * kClientsPerSurname));
        st.bind(1, Value(surnameOf(client)));
        if (kind != SearchKind::Surname) st.bind(2, Value(firstNameOf(client)));
        if (kind == SearchKind::Birthday) {
            runtime::Date dob = dobOf(client);
            st.bind(3, Value(dob.month())).bind(4, Value(dob.dayOfMonth()));
        }
        std::vector<checkin::ClientMatch> found;
        while (st.step())
            found.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3),
                             st.column(4, 'D').date()});
        st.reset();
        if (found.size() != expectedMatches(kind)) state.SkipWithError("the bare search found another number");
        benchmark::DoNotOptimize(found.data());
    }
}

std::size_t waitingToday() { return kAppointmentsPerDay / 50; }

void refreshLayer(benchmark::State& state, int clients) {
    KioskSet& k = kioskSet(clients);
    for (auto _ : state) {
        checkin::SummaryData s = checkin::dosummary(k.cx, k.onDutyFile);
        if (s.waiting.size() != waitingToday() || s.onduty[0].empty()) state.SkipWithError("wrong waiting list");
        benchmark::DoNotOptimize(s.waiting.data());
    }
}

// The same answers by hand: the practitioners in user-name order with one
// reading of the on-duty file, and today's waiting list through the date tag.
void refreshBare(benchmark::State& state, int clients) {
    KioskSet& k = kioskSet(clients);
    auto& c = k.ds.session.conn();
    runtime::Statement users(c, "SELECT user_name, practitner, discipline FROM main.uprofile ORDER BY user_name");
    runtime::Statement waiting(c,
                               "SELECT clientname FROM main.appointm WHERE arrived = 1 AND beingseen = 0 AND "
                               "complete = 0 AND dna = 0 AND date = ?1 ORDER BY time");
    for (auto _ : state) {
        std::ifstream in(k.onDutyFile, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::array<std::string, 4> onduty;
        while (users.step()) {
            std::string name = trim(users.columnText(0));
            auto on = findProfileValue(text, "OnDuty", name);
            if (!startsWith(users.columnText(1), "YES") || !on || on->empty() || (*on)[0] != '1') continue;
            checkin::Discipline d = checkin::disciplineOf(users.columnText(2));
            if (d == checkin::Discipline::Other) continue;
            std::string& box = onduty[static_cast<std::size_t>(d)];
            if (!box.empty()) box += ", ";
            box += name;
        }
        users.reset();
        std::vector<std::string> names;
        waiting.bind(1, Value(k.clock.today()));
        while (waiting.step()) names.push_back(trim(waiting.columnText(0)));
        waiting.reset();
        if (names.size() != waitingToday() || onduty[0].empty()) state.SkipWithError("wrong bare waiting list");
        benchmark::DoNotOptimize(names.data());
    }
}

constexpr int kKioskSizes[] = {10000, 100000, 1000000};

std::string searchName(const char* side, SearchKind kind, int clients) {
    return std::string("BM_KioskSearch_") + side + "/" + kSearchNames[static_cast<int>(kind)] + "/" +
           std::to_string(clients);
}
std::string refreshName(const char* side, int clients) {
    return std::string("BM_KioskRefresh_") + side + "/" + std::to_string(appointmentsFor(clients));
}

void registerKioskBenchmarks() {
    for (int clients : kKioskSizes) {
        for (SearchKind kind : {SearchKind::Surname, SearchKind::SurnameFirstName, SearchKind::Birthday}) {
            benchmark::RegisterBenchmark(searchName("Layer", kind, clients).c_str(), searchLayer, clients, kind)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(searchName("Bare", kind, clients).c_str(), searchBare, clients, kind)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(refreshName("Layer", clients).c_str(), refreshLayer, clients)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(refreshName("Bare", clients).c_str(), refreshBare, clients)
            ->Unit(benchmark::kMicrosecond);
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


}  // namespace

int main(int argc, char** argv) {
    // By default each benchmark runs five times, the runs of all benchmarks
    // shuffled together, so that a busy moment of the machine does not fall
    // on one side of a pair only; the ratios use the medians. Options given
    // on the command line come after these and win.
    bench::initialize(argc, argv, 5);
    registerKioskBenchmarks();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("keyed select into a cursor", "BM_Select_Layer", "BM_Select_Bare", 3.0);
    reporter.ratio("audited insert (synchronous FULL)", "BM_Insert_Layer", "BM_Insert_Bare", 1.5);
    reporter.ratio("audited insert (synchronous OFF)", "BM_InsertSyncOff_Layer", "BM_InsertSyncOff_Bare", 1.5);
    if (auto p = reporter.ns.find("BM_PackDetails"); p != reporter.ns.end())
        std::printf("%-34s %10.1f us\n", "packing one record's details", p->second / 1e3);
    if (auto p = reporter.ns.find("BM_OpenCloseTable"); p != reporter.ns.end())
        std::printf("%-34s %10.1f us\n", "opening and closing a table", p->second / 1e3);

    // The kiosk: each size against bare SQLite, and the largest size against
    // the smallest (flat: within 2 times).
    auto flat = [&](const std::string& label, const std::string& small, const std::string& large) {
        auto a = reporter.ns.find(small), b = reporter.ns.find(large);
        if (a == reporter.ns.end() || b == reporter.ns.end() || a->second <= 0) return;
        double r = b->second / a->second;
        std::printf("%-34s small %10.1f us  large %10.1f us  ratio %5.2f  (target 2.0) %s\n", label.c_str(),
                    a->second / 1e3, b->second / 1e3, r, r <= 2.0 ? "ok" : "OVER");
    };
    for (SearchKind kind : {SearchKind::Surname, SearchKind::SurnameFirstName, SearchKind::Birthday}) {
        for (int clients : kKioskSizes) {
            std::string label = std::string("search ") + kSearchNames[static_cast<int>(kind)] + " " +
                                std::to_string(clients / 1000) + "k";
            reporter.ratio(label.c_str(), searchName("Layer", kind, clients).c_str(), searchName("Bare", kind, clients).c_str(),
                  3.0);
        }
        flat(std::string("search ") + kSearchNames[static_cast<int>(kind)] + " 1M / 10k",
             searchName("Layer", kind, 10000), searchName("Layer", kind, 1000000));
    }
    for (int clients : kKioskSizes) {
        std::string label = "refresh " + std::to_string(appointmentsFor(clients) / 1000) + "k appointments";
        reporter.ratio(label.c_str(), refreshName("Layer", clients).c_str(), refreshName("Bare", clients).c_str(), 3.0);
    }
    flat("refresh 5M / 100k appointments", refreshName("Layer", 10000), refreshName("Layer", 1000000));
    benchmark::Shutdown();
    return 0;
}
