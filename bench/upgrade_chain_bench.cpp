// The whole structure upgrade against its floor in bare SQLite, on a data
// set in its 4.0.00 form (client numbers of five characters, no sync keys)
// with 100,000 clients and 1,000,000 appointments (other tables a few rows
// each), made once in a temporary folder and copied back before every
// iteration, untimed:
//   - BM_UpgradeChain_Layer: tableupdates over clinicUpgradeSteps(), from
//     "4.0.00" to the newest registered version;
//   - BM_UpgradeChain_Bare: the same work by hand on the same connection, one
//     transaction per registered version: for each column of the structure
//     history at that version an ALTER TABLE ADD COLUMN (a column added) or
//     one copy-into-new-table rebuild (a column changed: CREATE, INSERT ...
//     SELECT with rowid, DROP, RENAME, CREATE INDEX per tag), then the
//     steps' UPDATE conversions of the big tables (kBigTableConversions) and
//     the stored version; at the end the catalogued tables the data set
//     lacks, the reindex rows and the program's version.
// The floor is made from the structure history, so it grows with every
// step that adds its rows there; a step that converts `client` or
// `appointm` adds its statements to kBigTableConversions. After the run the
// two sides' structures are compared, and any difference is printed.
//
//   bench/upgrade_chain_bench [--clients=N] [--benchmark_repetitions=N]
//   (100,000 clients and ten appointments per client by default; three
//   repetitions, shuffled)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_registry.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "schema/clinic.h"
#include "schema/dataset.h"
#include "support/bench_data.h"
#include "support/ratios.h"
#include "support/upgrade_fixture.h"

namespace {

using namespace zor;
using runtime::Connection;
using runtime::Statement;
using runtime::Value;

int gClients = 100000;
constexpr const char* kProgram = "4.0.99";

// The UPDATE conversions of the big tables, by step version; ?1 is the
// installation's site code.
struct Conversion {
    const char* version;
    const char* sql;
};
const Conversion kBigTableConversions[] = {
    {"4.0.23", "UPDATE main.client SET lastcharge = substr(?1 || '000000' || substr(lastcharge, 1, 10), 1, 22) "
               "WHERE lastcharge <> ''"},
    {"4.0.35", "UPDATE main.client SET systemid = ?1"},
    {"4.0.35", "UPDATE main.client SET clientno = substr(clientno, 1, 5) || ?1 WHERE clientno <> ''"},
    {"4.0.35", "UPDATE main.appointm SET clientno = substr(clientno, 1, 5) || ?1 WHERE clientno <> ''"},
    {"4.0.48", "UPDATE main.client SET call = 1"},
    // 4.0.55's repair of appointments linked to another client's episode:
    // one pass over the appointments with a look-up of their episode.
    {"4.0.55", "UPDATE main.appointm SET treatid = '' WHERE treatid <> '' AND EXISTS (SELECT 1 FROM main.treatment t "
               "WHERE t.treatid = appointm.treatid AND t.clientno <> appointm.clientno)"},
};

struct World {
    test::OldDataSet ds{runtime::systemClock(), "4.0.00"};
    UpgradeSteps steps = clinicUpgradeSteps();
    std::string database = ds.paths.databasePath();
    std::string copy = ds.root + "chain-template.db";
    std::string layerStructure, bareStructure;

    World() {
        ds.cx.g.version = kProgram;
        ds.ui.onBox = [](const test::ScriptedUi::Box&) { return ui::kOk; };
        Connection& c = ds.session.conn();
        runtime::Transaction tx(c);
        const std::string clients = std::to_string(gClients);
        c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + clients +
               ") INSERT INTO main.client (clientno, surname, firstname, fullname, town) "
               "SELECT printf('%05d', i), 'Surname' || i, 'First' || (i % 97), 'First Surname' || i, 'Town' FROM n");
        c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(gClients * 10) +
               ") INSERT INTO main.appointm (aptindex, clientno, clientname, date, time, datetimlog, duration, "
               "diaryuser, apttype, appttype, eventid) "
               "SELECT printf('BEN001%016d', i), printf('%05d', i % " + clients +
               " + 1), 'Client ' || (i % 1000), date('2020-01-01', '+' || (i % 1500) || ' days'), "
               "printf('%02d:%02d', 8 + i % 10, (i % 4) * 15), 60000000 + i, 30, 'Practitioner ' || (i % 12), "
               "'A', 'Treatment', printf('EVT001%016d', i) FROM n");
        // A few rows in the other tables the steps convert, with the values
        // of the columns the 4.0.00 form has (later steps add the others).
        runtime::Session& db = ds.session;
        auto insert = [&](const char* table, const test::Row& row) { test::insertPresent(db, table, row); };
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            const Value event(bench::key("EVT001", i));
            insert("treatment", {{"treatid", Value("TRT" + n)}, {"clientno", Value("0000" + n)}});
            insert("consultation", {{"treatid", Value("TRT" + n)}, {"eventid", event}});
            insert("charges", {{"eventid", event}, {"invoiceto", Value(2)}, {"invoicee", Value("INSURER")}});
            insert("uprofile",
                   {{"user_name", Value("USER" + n)}, {"taskbar", Value("0802 0901")}, {"minterval", Value(i)}});
            insert("payhead", {{"expdate", Value("''")}});
            insert("answers", {{"questionid", Value("ABC123QUESTION00000" + n)}, {"qorder", Value(i)}});
            insert("zorform2",
                   {{"formid", Value("ABC123FORM0000000000" + n)}, {"questionid", Value("")}, {"qorder", Value(i)}});
        }
        insert("apptcfg", {});
        insert("lookups", {{"table_name", Value("commsn")}, {"browseexpr", Value("practitner,Practitioner,100")}});
        tx.commit();
        ds.session.disconnect();
        std::filesystem::copy_file(database, copy, std::filesystem::copy_options::overwrite_existing);
    }

    // The data set back in its old form, connected.
    void restore() {
        std::filesystem::copy_file(copy, database, std::filesystem::copy_options::overwrite_existing);
        ds.session.connect(ds.paths.dataFolder(), ds.paths.tempFolder());
    }
};

World& world() {
    static World w;
    return w;
}

// Every table's declared columns and tags, for comparing the two sides.
std::string structures(Connection& c) {
    std::string out;
    std::vector<std::string> tables;
    {
        Statement st(c, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY name");
        while (st.step()) tables.push_back(st.columnText(0));
    }
    for (const std::string& t : tables) {
        std::map<std::string, std::string> columns;  // the order of added columns is the step's
        for (const auto& f : runtime::readStructure(c, "main", t)) columns[f.name] = runtime::declTypeOf(f);
        for (const auto& [name, decl] : columns) out += t + "." + name + " " + decl + "\n";
        for (const auto& tag : runtime::readTags(c, "main", t)) out += t + " tag " + tag.tag + "\n";
    }
    return out;
}

void addColumn(Connection& c, const std::string& t, const runtime::FieldDef& f) {
    std::string one = runtime::createTableSql("main", t, {f});
    std::string column = one.substr(one.find('(') + 1);
    column.pop_back();
    c.exec("ALTER TABLE main." + runtime::quoteIdent(t) + " ADD COLUMN " + column);
}

void rebuild(Connection& c, const std::string& t, const runtime::FieldDef& to) {
    runtime::Structure fields = runtime::readStructure(c, "main", t);
    const std::vector<runtime::IndexDef> tags = runtime::readTags(c, "main", t);
    std::string columns;
    for (auto& f : fields) {
        if (f.name == to.name) f = to;
        columns += ", " + runtime::quoteIdent(f.name);
    }
    c.exec(runtime::createTableSql("main", "zor_floor_" + t, fields));
    c.exec("INSERT INTO main." + runtime::quoteIdent("zor_floor_" + t) + " (rowid" + columns + ") SELECT rowid" +
           columns + " FROM main." + runtime::quoteIdent(t));
    c.exec("DROP TABLE main." + runtime::quoteIdent(t));
    c.exec("ALTER TABLE main." + runtime::quoteIdent("zor_floor_" + t) + " RENAME TO " + runtime::quoteIdent(t));
    for (const auto& tag : tags) c.exec(runtime::createIndexSql("main", t, tag));
}

void setVersion(Connection& c, const std::string& v) {
    Statement st(c, "UPDATE main.zorcfg SET updversion = ?1");
    st.bind(1, Value(v));
    st.run();
}

// The floor of the whole upgrade, from the structure history.
void floorUpgrade(Connection& c, const std::vector<UpgradeStep>& steps, const std::string& site) {
    for (const UpgradeStep& step : steps) {
        const runtime::Catalogue at = test::catalogueAt(step.version);
        runtime::Transaction tx(c);
        for (const test::StructureChange& h : test::structureHistory()) {
            if (h.version != step.version) continue;
            const runtime::TableDef* def = at.find(h.table);
            if (!def) continue;
            const runtime::Structure present = runtime::readStructure(c, "main", h.table);
            if (h.column.empty()) {
                if (present.empty()) runtime::createCatalogTable(c, "main", *def);
                continue;
            }
            // The tables left in place keep their older form in the
            // catalogue; their sync key is the record id's C(22).
            static const runtime::FieldDef kIndexkey{"indexkey", 'C', 22, 0};
            const runtime::FieldDef* to = def->field(h.column);
            if (!to && h.column == "indexkey") to = &kIndexkey;
            if (present.empty() || !to) continue;
            const runtime::FieldDef* now = nullptr;
            for (const auto& f : present)
                if (f.name == h.column) now = &f;
            if (!now) addColumn(c, h.table, *to);
            else if (runtime::declTypeOf(*now) != runtime::declTypeOf(*to)) rebuild(c, h.table, *to);
        }
        for (const Conversion& k : kBigTableConversions) {
            if (step.version != k.version) continue;
            Statement st(c, k.sql);
            st.bind(1, Value(site));
            st.run();
        }
        setVersion(c, step.version);
        tx.commit();
    }
    runtime::Transaction tx(c);
    schema::addMissingTables(c);
    schema::writeReindexRows(c);
    setVersion(c, kProgram);
    tx.commit();
}

void BM_UpgradeChain_Layer(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.restore();
        state.ResumeTiming();
        if (!tableupdates(w.ds.cx, true, w.steps)) std::abort();
        state.PauseTiming();
        w.layerStructure = structures(w.ds.session.conn());
        w.ds.session.disconnect();
        state.ResumeTiming();
    }
}

void BM_UpgradeChain_Bare(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.restore();
        state.ResumeTiming();
        floorUpgrade(w.ds.session.conn(), w.steps.steps(), trim(w.ds.cx.inst.systemId));
        state.PauseTiming();
        w.bareStructure = structures(w.ds.session.conn());
        w.ds.session.disconnect();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_UpgradeChain_Layer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UpgradeChain_Bare)->Unit(benchmark::kMillisecond)->Iterations(1);

// The lines of `a` that `b` lacks.
std::vector<std::string> missingFrom(const std::string& a, const std::string& b) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < a.size()) {
        const std::size_t end = a.find('\n', at);
        const std::string line = a.substr(at, end - at);
        if (b.find(line + "\n") == std::string::npos) out.push_back(line);
        at = end + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--clients=", 10) == 0) gClients = std::max(1, std::atoi(argv[i] + 10));
        else args.push_back(argv[i]);
    }
    bench::initialize(static_cast<int>(args.size()), args.data(), 3);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("%d clients, %d appointments, upgraded from 4.0.00 through %zu steps\n", gClients, gClients * 10,
                world().steps.steps().size());
    reporter.ratio("whole upgrade from 4.0.00", "BM_UpgradeChain_Layer", "BM_UpgradeChain_Bare", 1.2);
    const World& w = world();
    if (!w.layerStructure.empty() && !w.bareStructure.empty()) {
        for (const std::string& l : missingFrom(w.layerStructure, w.bareStructure))
            std::printf("only the layer: %s\n", l.c_str());
        for (const std::string& l : missingFrom(w.bareStructure, w.layerStructure))
            std::printf("only the floor: %s\n", l.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
