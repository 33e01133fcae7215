// The appointment import against bare SQLite, on a data set of 100,000
// clients and 1,000,000 appointments made in a temporary folder.
//
//   - BM_ImportNew_*: a file of 10,000 lines, every patient and every
//     appointment new. Layer: importappointments of the file (written
//     beforehand, outside the timing). Bare: the same client and appointment
//     rows inserted with prepared statements (RETURNING the whole row for
//     its details), and their UPDATE audit rows, in one transaction; the
//     details built by recordXml and packed by zipencrypt, as the import does.
//   - BM_ImportAgain_*: 10,000 lines for patients and appointments already on
//     file (all fields rewritten). Bare: prepared UPDATE ... RETURNING of the
//     client by `ref` and of the appointment by `aptindex`, and the audit rows.
// Between iterations the rows a run added are deleted again and the client
// counter put back, outside the timing, so that every iteration starts from
// the same data set. Both sides run on the session's connection with its
// settings (rollback journal, synchronous FULL).
//
//   bench/import_bench [--benchmark_repetitions=N] [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/datetime.h"
#include "foundation/zipdetails.h"
#include "records/import.h"
#include "records/names.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "support/dataset_fixture.h"
#include "support/ratios.h"

namespace {

using namespace zor;
using runtime::Value;

// Installation id given to the import through cx.inst.systemId and written by hand on the bare
// side, in client numbers and appointment keys. Both sides must use the same one to file the same
// rows.
constexpr const char* kSys = "BEN001";
constexpr int kClients = 100000;
constexpr int kOwnClients = 80000;  // numbered 00001..80000 BEN001; the rest belong to another installation
constexpr int kAppointments = 1000000;
constexpr int kLines = 10000;
constexpr long long kFirstNewPatient = 500000;      // patient numbers above every `ref` on file
constexpr long long kFirstNewAppointment = 5000000;  // appointment numbers above every key on file

// Turns a zero-based index into a client number of five digits and an installation id: 0 gives
// 00001BEN001, 79999 gives 80000BEN001, 80000 starts the second series at 00001OTH002. The
// five-digit width matters, because populate cuts the id off again at position 5.
std::string clientNo(int i) {
    char b[16];
    if (i < kOwnClients)
        std::snprintf(b, sizeof b, "%05d%s", i + 1, kSys);
    else
        std::snprintf(b, sizeof b, "%05dOTH002", i - kOwnClients + 1);
    return b;
}

// One line of an import file, and the values the import files from it.
struct Line {
    // anumber goes into the appointment key; inumber is the patient number matched against
    // client.ref, not the client number.
    long long anumber, inumber;
    int day, hour, minute, duration;
    std::string title, firstname, surname, practitner;
};

// Builds the same lines on every call, so the layer and the bare run get equal input. With fresh
// false, the multipliers spread the lines over the rows on file without hitting one twice: i * 97
// reaches 969,903 and i * 7 reaches 69,993, both below their modulus, so neither wraps. All those
// patients lie within the first 80,000 clients. Changing kLines or a multiplier needs this checked
// again.
std::vector<Line> makeLines(bool fresh) {
    std::vector<Line> out;
    static const char* kSurnames[] = {"smith", "o'brien-smith", "MCDONALD", "jones", "van der berg"};
    for (int i = 0; i < kLines; ++i) {
        Line l;
        l.anumber = fresh ? kFirstNewAppointment + i : 1 + (i * 97LL) % (kAppointments - 1);
        l.inumber = fresh ? kFirstNewPatient + i : 1 + (i * 7LL) % kClients;
        // Days stop at 28, hours run from 8 to 17 and minutes are quarter hours, so every date and
        // time is valid. Duration follows the minute: 15 minutes at :00, up to 60 at :45.
        l.day = 1 + i % 28;
        l.hour = 8 + i % 10;
        l.minute = (i % 4) * 15;
        l.duration = 15 + 15 * (i % 4);
        // Titles and surnames vary in letter case, and some surnames hold an apostrophe, a hyphen
        // or spaces, so the stored-name functions meet mixed input. The number added to the
        // surname makes it differ on each line.
        l.title = i % 2 ? "mr" : "MRS";
        l.firstname = "first" + std::to_string(i % 313);
        l.surname = kSurnames[i % 5] + std::to_string(i);
        l.practitner = "THERAPIST" + std::to_string(i % 12);
        out.push_back(l);
    }
    return out;
}

// Writes one CRLF-ended line per appointment. The first fresh line is "01-Mar-2025
// 0800",15,5000000,500000,"MRS","first0","smith0","THERAPIST0". Month and year are fixed in the
// format and repeated in importBare, so they must change together. Quoted fields are not escaped,
// which works because no generated value holds a double quote.
std::string fileText(const std::vector<Line>& lines) {
    std::string out;
    char b[256];
    for (const auto& l : lines) {
        std::snprintf(b, sizeof b, "\"%02d-Mar-2025 %02d%02d\",%d,%lld,%lld,\"%s\",\"%s\",\"%s\",\"%s\"\r\n", l.day,
                      l.hour, l.minute, l.duration, l.anumber, l.inumber, l.title.c_str(), l.firstname.c_str(),
                      l.surname.c_str(), l.practitner.c_str());
        out += b;
    }
    return out;
}

struct World {
    // Declared first because session and cx are references into it.
    test::TempDataSet ds{runtime::systemClock()};
    runtime::Session& session = ds.session;
    Context& cx = ds.cx;
    // Despite the names, these hold the highest rowid of each table after loading, not a count;
    // restore deletes what lies above them.
    int64_t clientRows = 0, appointmentRows = 0;
    std::vector<Line> fresh = makeLines(true), again = makeLines(false);
    std::string file;

    World() {
        cx.ui = nullptr;
        cx.inst.systemId = kSys;
        file = ds.root + "appointments.csv";
        populate();
    }

    void populate() {
        auto t0 = std::chrono::steady_clock::now();
        auto& c = session.conn();
        // Waiting for the disk is switched off for loading only. SQLite does not allow this
        // setting to change inside a transaction, so it is set before tx begins and put back to
        // FULL after the commit.
        c.exec("PRAGMA synchronous=OFF");
        runtime::Transaction tx(c);
        {
            runtime::Statement ins(c,
                                   "INSERT INTO main.client (clientno, systemid, ref, title, firstname, surname, "
                                   "fullname, dob, telmobile, email) VALUES (?1, ?2, ?3, 'Mr', ?4, ?5, ?6, ?7, ?8, ?9)");
            for (int i = 0; i < kClients; ++i) {
                std::string no = clientNo(i);
                std::string first = "First" + std::to_string(i % 977);
                std::string sur = "Surname" + std::to_string(i);
                ins.bind(1, Value(no));
                // Skips the five digits, so 00001OTH002 gives OTH002.
                ins.bind(2, Value(no.substr(5)));
                // Patient numbers run from 1 to 100,000 in client order, which is the range the
                // repeated lines draw from.
                ins.bind(3, Value(std::to_string(i + 1)));
                ins.bind(4, Value(first));
                ins.bind(5, Value(sur));
                ins.bind(6, Value("Mr " + first + " " + sur));
                ins.bind(7, Value(runtime::Date::fromYmd(1950 + i % 60, 1 + i % 12, 1 + i % 28)));
                ins.bind(8, Value("07700 900" + std::to_string(i % 1000)));
                ins.bind(9, Value("client" + std::to_string(i) + "@example.org"));
                ins.run();
                // A stepped SQLite statement takes no new bindings until it is reset.
                ins.reset();
            }
        }
        {
            runtime::Statement ins(c,
                                   "INSERT INTO main.appointm (aptindex, clientno, clientname, date, time, "
                                   "datetimlog, duration, diaryuser, appttype, eventid) VALUES "
                                   "(?1, ?2, ?3, ?4, '09:00', ?5, 30, 'THERAPIST', 'Routine', ?6)");
            for (int i = 0; i < kAppointments; ++i) {
                char key[32];
                std::snprintf(key, sizeof key, "%s%016d", kSys, i);
                // 800 appointments a day fill 1,250 days from 1 January 2020, ending in June 2023,
                // so the March 2025 dates of the import lines are new to the table.
                runtime::Date d = runtime::Date::fromYmd(2020, 1, 1).plusDays(i / 800);
                ins.bind(1, Value(key));
                // The index wraps at 100,000, giving each client ten appointments.
                ins.bind(2, Value(clientNo(i % kClients)));
                ins.bind(3, Value("Client " + std::to_string(i % kClients)));
                ins.bind(4, Value(d));
                ins.bind(5, Value(static_cast<long long>(DT2MINS(d, "09:00"))));
                ins.bind(6, Value(key));
                ins.run();
                ins.reset();
            }
        }
        tx.commit();
        c.exec("PRAGMA synchronous=FULL");
        resetCounter();
        // SQLite numbers a new row one above the highest rowid present, so rows added by a later
        // run all lie above these marks.
        clientRows = session.scalar("SELECT max(rowid) FROM main.client")->number();
        appointmentRows = session.scalar("SELECT max(rowid) FROM main.appointm")->number();
        ::sync();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "data set: %d clients, %d appointments made in %.1f s\n", kClients, kAppointments, s);
    }

    // Sets the next free number to 80001, the value from which importBare also counts.
    void resetCounter() {
        session.execute("UPDATE main.zorcfg SET nextclient = :n", {{"n", Value(std::to_string(kOwnClients + 1))}});
    }

    // Puts the data set back as populate left it (the rows a run added, the
    // audit trail, the counter) and flushes it.
    void restore() {
        // Whatever the session still has open is closed before rows are deleted beneath it.
        session.closeAll();
        session.execute("DELETE FROM main.client WHERE rowid > :n", {{"n", Value(static_cast<long long>(clientRows))}});
        session.execute("DELETE FROM main.appointm WHERE rowid > :n",
                        {{"n", Value(static_cast<long long>(appointmentRows))}});
        // Emptying the audit table lets importLayer take the row count as that of one run.
        session.execute("DELETE FROM main.audit");
        resetCounter();
    }

    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the import opens it. Binary mode keeps the CRLF endings as written.
    void writeFile(const std::vector<Line>& lines) { std::ofstream(file, std::ios::binary) << fileText(lines); }
};

// Built on the first call and shared by all benchmarks; main makes that call before any of them
// runs.
World& world() {
    static World w;
    return w;
}

// Times only importappointments; restoring the data, writing the file and checking the result
// happen while the clock is paused.
void importLayer(benchmark::State& state, bool fresh) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.restore();
        w.writeFile(fresh ? w.fresh : w.again);
        state.ResumeTiming();
        importappointments(w.cx, w.file);
        state.PauseTiming();
        int64_t audits = w.session.scalar("SELECT count(*) FROM main.audit")->number();
        // Each line must leave two audit rows, one for the client and one for the appointment, so
        // 20,000 in all.
        if (audits != 2 * kLines) {
            state.SkipWithError("the import did not write every line");
            // The benchmark library accepts leaving the loop early only once the run is marked as
            // skipped.
            break;
        }
        state.ResumeTiming();
    }
    w.restore();
}

// The whole record a RETURNING statement gives back, for its details.
AuditRecord returnedRecord(runtime::Statement& st, const runtime::Structure& fields) {
    // The statement must stand on a row, so call this after step and before reset. Values are
    // paired with fields by position, which relies on RETURNING * giving the columns in the order
    // of structureOf.
    AuditRecord rec;
    rec.fields = fields;
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) rec.values.push_back(st.column(i, fields[i].type));
    return rec;
}

// Does by hand what the import does for each line: store the client, audit it, store the
// appointment, audit it. Preparing the statements and committing are timed; reading the table
// structures is not.
void importBare(benchmark::State& state, bool fresh) {
    World& w = world();
    auto& c = w.session.conn();
    runtime::Structure clientFields = w.session.structureOf("client");
    runtime::Structure apptFields = w.session.structureOf("appointm");
    const std::vector<Line>& lines = fresh ? w.fresh : w.again;
    const char* kClientInsert =
        "INSERT INTO main.client (clientno, ref, title, firstname, surname, fullname, call, systemid) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7) RETURNING *";
    // Uses the insert's parameter numbers so one set of bind calls serves both. ?1 does not appear
    // here, but SQLite counts parameters up to the highest number and still accepts a value for
    // it. The client number on file is left alone.
    const char* kClientUpdate =
        "UPDATE main.client SET title = ?3, firstname = ?4, surname = ?5, fullname = ?6, call = 1, systemid = ?7 "
        "WHERE ref = ?2 RETURNING *";
    const char* kApptInsert =
        "INSERT INTO main.appointm (aptindex, date, time, datetimlog, diaryuser, clientno, clientname, duration) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING *";
    const char* kApptUpdate =
        "UPDATE main.appointm SET date = ?2, time = ?3, datetimlog = ?4, diaryuser = ?5, clientno = ?6, "
        "clientname = ?7, duration = ?8 WHERE aptindex = ?1 RETURNING *";
    for (auto _ : state) {
        state.PauseTiming();
        w.restore();
        state.ResumeTiming();
        runtime::Statement client(c, fresh ? kClientInsert : kClientUpdate);
        runtime::Statement appt(c, fresh ? kApptInsert : kApptUpdate);
        runtime::Statement audit(c,
                                 "INSERT INTO main.audit (clientno, \"table\", action, date, time, user, details, "
                                 "indexkey) VALUES (?1, ?2, 'UPDATE', ?3, ?4, 'SERVER', ?5, ?6)");
        runtime::DateTime now = w.session.clock().now();
        // Read once, so all audit rows of a run carry the same date and time.
        Value today(now.date), time(runtime::timeText(now));
        auto writeAudit = [&](const std::string& clientno, const char* table, const std::string& key,
                              const AuditRecord& rec) {
            audit.bind(1, Value(clientno));
            audit.bind(2, Value(table));
            audit.bind(3, today);
            audit.bind(4, time);
            audit.bind(5, Value::binary(zipencrypt(w.cx, recordXml(table, rec))));
            audit.bind(6, Value(key));
            audit.run();
            audit.reset();
        };
        // One transaction spans all lines, so the 40,000 row writes share a single commit.
        runtime::Transaction tx(c);
        // Runs from 80001 to 90000 over the 10,000 lines, staying within five digits.
        int next = kOwnClients + 1;
        for (const auto& l : lines) {
            std::string title = storedName(l.title), first = storedName(l.firstname);
            std::string sur = storedSurname(l.surname);
            std::string full = storedFullname(title, first, sur);
            char no[32];
            std::snprintf(no, sizeof no, "%05d%s", next++, kSys);
            client.bind(1, Value(no));
            client.bind(2, Value(std::to_string(l.inumber)));
            client.bind(3, Value(title));
            client.bind(4, Value(first));
            client.bind(5, Value(sur));
            client.bind(6, Value(full));
            client.bind(7, Value(kSys));
            // SQLite makes the whole change in the first step, before it hands out the RETURNING
            // row, so one step and a reset complete the write. When updating, no row means that no
            // client has this ref.
            if (!client.step()) state.SkipWithError("no client row");
            AuditRecord crec = returnedRecord(client, clientFields);
            client.reset();
            std::string clientno = crec.value("clientno")->text();
            writeAudit(clientno, "CLIENT", clientno, crec);

            runtime::Date d = runtime::Date::fromYmd(2025, 3, l.day);
            char hhmm[16];
            // The file has the time as 0800; the table stores it as 08:00.
            std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", l.hour, l.minute);
            std::string key = importAppointmentKey(kSys, static_cast<double>(l.anumber));
            appt.bind(1, Value(key));
            appt.bind(2, Value(d));
            appt.bind(3, Value(hhmm));
            appt.bind(4, Value(static_cast<long long>(DT2MINS(d, hhmm))));
            appt.bind(5, Value(l.practitner));
            appt.bind(6, Value(clientno));
            appt.bind(7, Value(full));
            appt.bind(8, Value(l.duration));
            if (!appt.step()) state.SkipWithError("no appointment row");
            AuditRecord arec = returnedRecord(appt, apptFields);
            appt.reset();
            writeAudit(clientno, "APPOINTM", key, arec);
        }
        // Inside the timing, so the bare figure includes the synchronous disk write.
        tx.commit();
    }
    w.restore();
}

void BM_ImportNew_Layer(benchmark::State& s) { importLayer(s, true); }
void BM_ImportNew_Bare(benchmark::State& s) { importBare(s, true); }
void BM_ImportAgain_Layer(benchmark::State& s) { importLayer(s, false); }
void BM_ImportAgain_Bare(benchmark::State& s) { importBare(s, false); }

// One iteration already covers 10,000 lines. Real time is used because waiting for the disk does
// not show in CPU time.
BENCHMARK(BM_ImportNew_Layer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportNew_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportAgain_Layer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportAgain_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
    // By default each benchmark runs three times, the runs shuffled together;
    // the ratios use the medians. Options on the command line win.
    bench::initialize(argc, argv, 3);
    // Builds the data set now, so that its loading does not fall inside the first benchmark.
    world();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The names must match the registered functions exactly, and the ratios can be taken only
    // after the runs have been reported.
    reporter.ratio("10,000 new lines", "BM_ImportNew_Layer", "BM_ImportNew_Bare", 1.5);
    reporter.ratio("10,000 lines again (rows on file)", "BM_ImportAgain_Layer", "BM_ImportAgain_Bare", 1.5);
    benchmark::Shutdown();
    return 0;
}
