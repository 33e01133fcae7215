// Upgrade steps 4.0.54 and 4.0.5404; see upgrade_v54.h.
#include "maintenance/upgrade_v54.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "foundation/context.h"
#include "foundation/msgbox.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_structure.h"
#include "runtime/date.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

using namespace steps;

using runtime::Statement;
using runtime::Value;

namespace {

// " ORDER BY <key of the tag>, rowid" of `table`'s tag `tag` in the catalogue.
std::string tagOrder(const char* table, const char* tag) {
    // The text starts with a blank so that it can follow a WHERE clause directly. A tag keyed on
    // treatid gives " ORDER BY treatid, rowid"; a tag without a key gives " ORDER BY rowid". The
    // closing rowid settles ties.
    const std::string key = catalogueTagKey(table, tag);
    return " ORDER BY " + (key.empty() ? std::string() : key + ", ") + "rowid";
}

// The billing of every episode from the charges and appointments of its
// visits, walked episode by episode with seeks on the tables' tags.
void fillTreatmentBilling(Context& cx) {
    clearNotice(cx);
    // Today in storage form is the upper bound for the appointments' dates, which are compared
    // with it as text.
    const std::string today = runtime::toStorageText(cx.db.clock().today());
    actIPERC(cx, kTreatmentBillingProgress);
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        // The episodes are read in full before the updates, so no cursor stays open on
        // `treatment`.
        std::vector<std::pair<int64_t, std::string>> episodes;
        {
            Statement st(c, "SELECT rowid, treatid FROM main.treatment ORDER BY rowid");
            while (st.step()) episodes.emplace_back(st.columnInt(0), st.columnText(1));
        }
        // The statements are prepared once and reused for every episode, each being reset after
        // use. The tag order decides which visit comes last and, through LIMIT 1 below, which
        // charge and appointment stand for a visit.
        Statement visits(c, "SELECT eventid FROM main.consultation WHERE treatid = ?1" +
                                tagOrder("consultation", "treatid"));
        Statement charge(c, "SELECT invoiceto, contactid, contlistid, authcode, invoicee FROM main.charges "
                            "WHERE eventid = ?1" + tagOrder("charges", "eventid") + " LIMIT 1");
        Statement appointment(c, "SELECT adddate FROM main.appointm WHERE eventid = ?1" +
                                     tagOrder("appointm", "eventid") + " LIMIT 1");
        Statement billed(c, "UPDATE main.treatment SET invoiceto = ?1, bcontactid = ?2, bcontlstid = ?3, "
                            "authcode = ?4, invoicee = ?5 WHERE rowid = ?6");
        Statement toClient(c, "UPDATE main.treatment SET invoiceto = 1 WHERE rowid = ?1");
        Statement referred(c, "UPDATE main.treatment SET referdate = ?1 WHERE rowid = ?2");
        const double total = static_cast<double>(episodes.size());
        std::size_t count = 0;
        for (const auto& [rowid, treatid] : episodes) {
            // The count is taken before it is raised, so the display starts at 0; at the 201st of
            // 400 episodes it shows 50.0.
            if (count % 100 == 0) updPERC(cx, static_cast<double>(count) / total * 100.0);
            ++count;
            std::optional<std::vector<Value>> bill;
            std::string earliest = today;
            bool earliestFound = false;
            std::vector<std::string> events;
            // An episode without an id has no consultations: an empty id
            // matches nothing.
            if (!treatid.empty()) {
                visits.bind(1, Value(treatid));
                while (visits.step()) events.push_back(visits.columnText(0));
                visits.reset();
            }
            for (const std::string& eventid : events) {
                if (eventid.empty()) continue;
                charge.bind(1, Value(eventid));
                if (charge.step()) {
                    // A later visit with a charge replaces the bill of an earlier one, so the
                    // episode ends up with the billing of its last charged visit. The values are
                    // taken before the reset, which ends access to the row.
                    bill = std::vector<Value>{
                        Value(charge.columnDouble(0)), Value(charge.columnText(1)), Value(charge.columnText(2)),
                        Value(charge.columnText(3)), runtime::coerceForField(Value(charge.columnText(4)), 'C', 40, 0)};
                }
                charge.reset();
                appointment.bind(1, Value(eventid));
                if (appointment.step()) {
                    const std::string added = appointment.columnText(0);
                    // Strictly earlier than the best so far, starting from today. Appointments
                    // added on the 9th and the 4th, both past, give the 4th; one added today or
                    // later gives no date at all.
                    if (!added.empty() && added < earliest) {
                        earliest = added;
                        earliestFound = true;
                    }
                }
                appointment.reset();
            }
            if (bill) {
                // Members 0 to 4 of the bill go to parameters 1 to 5; the record number is the
                // sixth.
                for (int i = 0; i < 5; ++i) billed.bind(i + 1, (*bill)[static_cast<std::size_t>(i)]);
                billed.bind(6, Value(static_cast<long long>(rowid)));
                billed.run();
                billed.reset();
            } else {
                // Without any charge only `invoiceto` is set, to 1; the other billing columns are
                // left alone.
                toClient.bind(1, Value(static_cast<long long>(rowid)));
                toClient.run();
                toClient.reset();
            }
            // When no earlier appointment date was found, `referdate` is not touched, so today's
            // date is never stored as a guess.
            if (earliestFound) {
                referred.bind(1, Value(earliest));
                referred.bind(2, Value(static_cast<long long>(rowid)));
                referred.run();
                referred.reset();
            }
        }
    });
    deactIPERC(cx);
}

// The users' starting values of the check of waiting activities at exit:
// option 0803 beside every 0802 of a task bar without it, and the check on
// for every user with a reminder interval.
void userExitDefaults(Context& cx) {
    // "0801 0802" becomes "0801 0802 0803". The test for 0803 keeps a repeated run from adding it
    // again, and a bar without 0802 stays as it is.
    exec(cx, "UPDATE main.uprofile SET taskbar = replace(taskbar, '0802', '0802 0803') "
             "WHERE instr(taskbar, '0802') > 0 AND instr(taskbar, '0803') = 0");
    exec(cx, "UPDATE main.uprofile SET xmsgonexit = 1 WHERE minterval <> 0");
}

bool step54(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("treatment", "referdate", 8, "D");
    s.col("treatment", "invoiceto", 1, "N");
    s.col("treatment", "invoicee", 40);
    s.col("treatment", "bcontactid", 22);
    s.col("treatment", "bcontlstid", 10);
    s.col("treatment", "authcode", 30);
    s.col("treatment", "spendlimit", 10, "N", 2);
    // Stands after the other columns because the billing fills `referdate`, `invoiceto`,
    // `invoicee`, `bcontactid`, `bcontlstid` and `authcode`, which must exist by then.
    if (s.changed("treatment", "conslimit", 10, "N")) fillTreatmentBilling(cx);
    if (s.changed("uprofile", "xmsgonexit", 1, "L")) userExitDefaults(cx);
    return s.ok();
}

// Every expiry text that begins with two apostrophes emptied.
bool step5404(Context& cx, UpgradeRun&) {
    // Without the table there is nothing to clean up, which counts as success.
    if (!hasTable(cx, "payhead")) return true;
    // The two apostrophes are bound as a value, which avoids doubling them inside an SQL literal.
    exec(cx, "UPDATE main.payhead SET expdate = '' WHERE substr(expdate, 1, 2) = ?1", {Value(std::string("''"))});
    return true;
}

}  // namespace

Status addV54Steps(UpgradeSteps& steps, V54Services) {
    // The steps are added in version order, and a refusal of the first is returned before the
    // second is tried.
    if (Status st = steps.add(make("4.0.54", step54)); !st.ok()) return st;
    return steps.add(make("4.0.5404", step5404));
}

}  // namespace zor
