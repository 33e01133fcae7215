// The letter text against a hand-written floor:
//   - lettertext over 1,000 rows of the letter cursor `mail`, each a
//     different client addressed to the client's GP, merging a two-page
//     template that holds 40 codes (client fields and names, dates, the
//     GP's name, address, salutation, company and telephone);
//   - the floor: the same reads made with bare prepared statements (the
//     letter row, the client row, the client's links, the contact row and
//     the telephone field for each telephone code) and the same codes
//     replaced in one pass over the template from a table of values.
// Every letter of the floor is checked against lettertext's before timing.
//
//   bench/merge_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "correspondence/letter.h"
#include "foundation/context.h"
#include "foundation/loaders.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "support/dataset_fixture.h"

namespace {

using namespace zor;
using runtime::FieldDef;
using runtime::Value;

constexpr int kLetters = 1000;

std::string clientNo(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%05dBEN001", i);
    return b;
}

std::string contactId(int i) {
    char b[32];
    std::snprintf(b, sizeof b, "BEN001%016d", i);
    return b;
}

// Two pages of text with 40 codes: 20 client, 5 date and 15 contact codes.
std::string makeTemplate() {
    const char* filler =
        "We write further to your recent visit to the clinic and the course of treatment that was agreed "
        "with you at that appointment, the details of which are set out below for your records. ";
    const std::vector<std::string> codes = {
        "<<TITLE>>",     "<<FIRSTNAME>>", "<<SURNAME>>",   "<<SALUTATION>>",    "<<D.O.B>>",
        "<<TOWN>>",      "<<POSTCODE>>",  "<<ADDRESS1>>",  "<<EMAIL>>",         "<<TELHOME>>",
        "<<DATE>>",      "<<GP-NAME>>",   "<<GP-ADDRESS>>", "<<GP-SALUTATION>>", "<<GP-TEL>>",
        "<<GP-COMPANYNAME>>", "<<DATE>>", "<<TITLE>>",     "<<FIRSTNAME>>",     "<<SURNAME>>",
        "<<SALUTATION>>", "<<D.O.B>>",    "<<GP-NAME>>",   "<<GP-ADDRESS>>",    "<<TOWN>>",
        "<<POSTCODE>>",  "<<DATE>>",      "<<GP-SALUTATION>>", "<<GP-TEL>>",    "<<ADDRESS1>>",
        "<<EMAIL>>",     "<<TELHOME>>",   "<<GP-COMPANYNAME>>", "<<DATE>>",     "<<GP-NAME>>",
        "<<GP-ADDRESS>>", "<<GP-SALUTATION>>", "<<GP-TEL>>", "<<GP-COMPANYNAME>>", "<<DATE>>"};
    std::string text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        text += filler;
        text += codes[i];
        text += (i % 4 == 3) ? "\r\n\r\n" : " ";
    }
    while (text.size() < 6000) text += filler;
    return text;
}

struct MergeWorld {
    test::TempDataSet ds{runtime::systemClock()};
    Context& cx = ds.cx;
    std::string tmpl = makeTemplate();

    MergeWorld() {
        cx.ui = nullptr;
        auto& c = ds.session.conn();
        runtime::Transaction tx(c);
        c.exec("INSERT INTO main.contactlist (corder, type, contname, compname, contlistid, mergeid) "
               "VALUES (1, 'GP', 'General Practitioner', 'Surgery', '1', 'GP')");
        runtime::Statement client(c,
                                  "INSERT INTO main.client (clientno, title, firstname, surname, fullname, sex, dob, "
                                  "address1, town, postcode, email, telhome) VALUES (?1, 'Mrs', 'Ann', ?2, ?3, "
                                  "'Female', '1980-05-04', '12 Long Road', 'Leeds', 'LS1 1AA', 'ann@example.org', "
                                  "'0113 496 0000')");
        runtime::Statement contact(c,
                                   "INSERT INTO main.contacts (contactid, contact, company, address1, town, postcode, "
                                   "tel) VALUES (?1, ?2, 'Hill Surgery', '1 High St', 'Leeds', 'LS2 2BB', '0113 "
                                   "496 1111')");
        runtime::Statement link(c,
                                "INSERT INTO main.clientcontact (indexkey, clientno, contactid, contlistid) "
                                "VALUES (?1, ?2, ?3, '1')");
        for (int i = 0; i < kLetters; ++i) {
            const std::string surname = "Smith" + std::to_string(i);
            client.bind(1, Value(clientNo(i)));
            client.bind(2, Value(surname));
            client.bind(3, Value("Mrs Ann " + surname));
            client.run();
            client.reset();
            contact.bind(1, Value(contactId(i)));
            contact.bind(2, Value("Dr Hill " + std::to_string(i)));
            contact.run();
            contact.reset();
            link.bind(1, Value(contactId(100000 + i)));
            link.bind(2, Value(clientNo(i)));
            link.bind(3, Value(contactId(i)));
            link.run();
            link.reset();
        }
        tx.commit();
        loadaclientcontact(cx);
        runtime::WorkArea& mail =
            cx.db.createCursor("mail", {FieldDef{"clientno", 'C', 11, 0}, FieldDef{"contactid", 'C', 22, 0},
                                        FieldDef{"lettertext", 'M', 0, 0}, FieldDef{"practitner", 'C', 30, 0}});
        for (int i = 0; i < kLetters; ++i)
            mail.append({{"clientno", Value(clientNo(i))}, {"contactid", Value(contactId(i))},
                         {"practitner", Value("JONES")}});
    }
};

MergeWorld& world() {
    static MergeWorld w;
    return w;
}

// The floor: one letter's reads by prepared statements, its codes replaced
// in one pass.
struct Floor {
    runtime::Statement mail, client, links, contact, tel;
    std::map<std::string, std::string> values;
    std::map<std::string, Value> row;

    explicit Floor(runtime::Connection& c)
        : mail(c, "SELECT clientno, contactid, lettertext FROM temp.mail WHERE rowid = ?1"),
          client(c, "SELECT * FROM main.client WHERE clientno = ?1"),
          links(c, "SELECT contlistid, contactid FROM main.clientcontact WHERE clientno = ?1"),
          contact(c, "SELECT contact, company, address1, address2, address3, town, county, postcode, country, "
                     "salutation FROM main.contacts WHERE contactid = ?1"),
          tel(c, "SELECT tel FROM main.contacts WHERE contactid = ?1") {}

    // The letter of the row with that record number; each read is a
    // statement of its own, as each letter's reads are in the layer.
    std::string letter(const std::string& tmpl, const std::string& today, int64_t recno) {
        mail.bind(1, Value(static_cast<double>(recno)));
        if (!mail.step()) return "";
        const Value clientno(rtrim(mail.column(0).text()));
        const Value addressed(rtrim(mail.column(1).text()));
        mail.reset();
        values.clear();
        // The whole client row, as the layer's client copy holds it.
        row.clear();
        client.bind(1, clientno);
        if (client.step())
            for (int i = 0; i < client.columnCount(); ++i) row[client.columnName(i)] = client.column(i);
        client.reset();
        for (const char* name : {"title", "firstname", "surname", "salutation", "town", "postcode", "address1",
                                 "email", "telhome"})
            values[upper(name)] = trim(row[name].text());
        values["D.O.B"] = runtime::toBritish(runtime::dateFromStorageText(row["dob"].text()).value_or(runtime::Date{}));
        if (values["SALUTATION"].empty()) values["SALUTATION"] = values["FIRSTNAME"];
        std::string gp;
        links.bind(1, clientno);
        while (links.step())
            if (trim(links.column(0).text()) == "1") gp = trim(links.column(1).text());
        links.reset();
        contact.bind(1, Value(gp));
        if (contact.step()) {
            std::string name = trim(contact.column(0).text()), company = trim(contact.column(1).text());
            std::string address;
            for (int i = 1; i <= 8; ++i) {
                std::string line = trim(contact.column(i).text());
                if (!line.empty()) address += line + "\r\n";
            }
            std::string salutation = trim(contact.column(9).text());
            values["GP-NAME"] = name.empty() ? company : name;
            values["GP-COMPANYNAME"] = company;
            values["GP-ADDRESS"] = address;
            values["GP-SALUTATION"] = !salutation.empty() ? salutation : !name.empty() ? name : "Sir/Madam";
        }
        contact.reset();
        // The letter is addressed to the GP: the layer's contact cache serves
        // both from one read, as this one read does.
        if (addressed.text() != gp) return "";
        values["DATE"] = today;
        std::string out;
        out.reserve(tmpl.size() + 1024);
        std::size_t at = 0;
        while (true) {
            std::size_t open = tmpl.find("<<", at);
            std::size_t close = open == std::string::npos ? open : tmpl.find(">>", open + 2);
            if (close == std::string::npos) break;
            out.append(tmpl, at, open - at);
            std::string code = tmpl.substr(open + 2, close - open - 2);
            if (code == "GP-TEL") {
                tel.bind(1, Value(gp));
                out += tel.step() ? trim(tel.column(0).text()) : "";
                tel.reset();
            } else {
                out += values[code];
            }
            at = close + 2;
        }
        out.append(tmpl, at, std::string::npos);
        return out;
    }
};

void BM_LetterText_Layer(benchmark::State& state) {
    MergeWorld& w = world();
    runtime::WorkArea& mail = *w.cx.db.area("mail");
    for (auto _ : state) {
        std::size_t chars = 0;
        for (mail.goTop(); !mail.eof(); mail.skip()) chars += lettertext(w.cx, w.tmpl, false, false).size();
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kLetters);
}
BENCHMARK(BM_LetterText_Layer)->Unit(benchmark::kMillisecond);

void BM_LetterText_Floor(benchmark::State& state) {
    MergeWorld& w = world();
    Floor floor(w.ds.session.conn());
    const std::string today = runtime::toBritish(w.cx.db.clock().today());
    // The floor writes what the layer writes.
    runtime::WorkArea& mail = *w.cx.db.area("mail");
    for (mail.goTop(); !mail.eof(); mail.skip()) {
        if (floor.letter(w.tmpl, today, mail.recno()) != lettertext(w.cx, w.tmpl, false, false)) {
            state.SkipWithError("the floor's letter differs from lettertext's");
            return;
        }
    }
    for (auto _ : state) {
        std::size_t chars = 0;
        for (int64_t recno = 1; recno <= kLetters; ++recno) chars += floor.letter(w.tmpl, today, recno).size();
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kLetters);
}
BENCHMARK(BM_LetterText_Floor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
