// Upgrade step 4.0.55; see upgrade_v55.h.
#include "maintenance/upgrade_v55.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <optional>
#include <vector>

#include "foundation/context.h"
#include "maintenance/datafolders.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_structure.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using namespace steps;

using runtime::Statement;
using runtime::Value;

namespace {

// --- 1: the client-list favourites ------------------------------------------

void clientListFavourites(Context& cx) {
    if (!hasTable(cx, "favourites")) return;
    exec(cx,
         "UPDATE main.favourites SET show21 = show6, show22 = show7, show23 = show8, show6 = 0, show7 = 0, "
         "show8 = 0 WHERE substr(name, 1, length(?1)) = ?1",
         {Value(std::string("CLIENTLIST"))});
}

// --- 3: the source-of-introduction look-up row -----------------------------

void introsourcLookup(Context& cx) {
    if (fieldOf(cx, "introsourc", "descriptn"))
        setLookupRow(cx, "introsourc",
                     "listprog = ?1, descfld1 = ?2, lufield2 = ?3, descfld2 = ?4, browseexpr = ?5",
                     {Value(std::string()), Value(std::string("Source of Intro.")), Value(std::string("descriptn")),
                      Value(std::string("Description")), Value::memo(introsourcBrowseExpression())});
    else
        setLookupRow(cx, "introsourc", "listprog = ?1, descfld1 = ?2",
                     {Value(std::string()), Value(std::string("Source of Intro."))});
}

// --- 15: the standard invoice layout ---------------------------------------

// Copies the file `from` into the existing folder `folder` under `name`:
// written whole beside its place and renamed over it, so a reader never
// sees half a layout. False when the folder is missing or anything fails.
bool copyInto(const std::string& from, const std::string& folder, const std::string& name) {
    if (!runtime::folderExists(folder)) return false;
    const std::optional<std::string> bytes = runtime::readWholeFile(from);
    if (!bytes) return false;
    const std::string target = folder + name;
    const std::string part = target + ".zor-part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes->size();) {
        const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(part.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(part.c_str());
    return ok;
}

// The update copy of the standard invoice layout and its places in the two
// data sets, whichever is open; "" when there is no data folder.
struct LayoutPlaces {
    std::string copy;
    std::vector<std::string> folders;
};

LayoutPlaces layoutPlaces(Context& cx) {
    LayoutPlaces p;
    if (cx.g.currentdatafolder.empty()) return p;
    const std::string root = runtime::withSlash(cx.g.currentdatafolder);
    p.copy = dataFolderPath(root, "update") + kStandardInvoiceLayout;
    for (const char* set : {"livedata", "demodata"})
        p.folders.push_back(dataFolderPath(dataFolderPath(root, set), "invoicelayouts"));
    return p;
}

// Copies the waiting layout into both data sets; each is tried whatever
// became of the other. A failed copy is passed over silently.
void standardInvoiceLayout(Context& cx) {
    const LayoutPlaces p = layoutPlaces(cx);
    if (p.copy.empty() || !regularFileAt(p.copy)) return;
    for (const std::string& folder : p.folders) (void)copyInto(p.copy, folder, kStandardInvoiceLayout);
}

// After the step's commit: the waiting layout is erased once both data sets
// hold it, byte for byte, which is so exactly when no copy failed. Decided
// from the files, the step keeps no state between its body and this.
void eraseCopiedLayout(Context& cx) {
    const LayoutPlaces p = layoutPlaces(cx);
    if (p.copy.empty()) return;
    const std::optional<std::string> waiting = runtime::readWholeFile(p.copy);
    if (!waiting) return;
    for (const std::string& folder : p.folders)
        if (runtime::readWholeFile(folder + kStandardInvoiceLayout) != waiting) return;
    ::unlink(p.copy.c_str());
}

// --- 18: treatment names and start dates -----------------------------------

void routineTreatments(Context& cx) {
    if (!hasTable(cx, "treatment")) return;
    exec(cx, "UPDATE main.treatment SET treatname = ?1 WHERE trim(treatname) = ''",
         {Value(std::string("Routine Treatment"))});
    exec(cx, "UPDATE main.treatment SET startdate = adddate WHERE startdate = ''");
}

// --- 23: appointments linked to another client's episode --------------------

// Each appointment whose episode (`treatid`) belongs to another client is
// unlinked and then given its own client's last episode in the order of
// tag `cldate`; an appointment without a client, or whose client has no
// episode, stays unlinked.
void foreignEpisodes(Context& cx) {
    if (!hasTable(cx, "appointm") || !hasTable(cx, "treatment")) return;
    const std::string key = catalogueTagKey("treatment", "cldate");
    const std::string order = (key.empty() ? std::string() : "(" + key + ") DESC, ") + "t.rowid DESC";
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        std::vector<int64_t> rows;
        {
            Statement st(c,
                         "SELECT a.rowid FROM main.appointm a WHERE a.treatid <> '' AND EXISTS (SELECT 1 FROM "
                         "main.treatment t WHERE t.treatid = a.treatid AND t.clientno <> a.clientno) ORDER BY "
                         "a.rowid");
            while (st.step()) rows.push_back(st.columnInt(0));
        }
        // The key's columns name the episode's own, so in the subquery they
        // are the treatment row's.
        Statement up(c, "UPDATE main.appointm SET treatid = CASE WHEN clientno = '' THEN '' ELSE coalesce((SELECT "
                        "t.treatid FROM main.treatment t WHERE t.clientno = appointm.clientno ORDER BY " +
                            order + " LIMIT 1), '') END WHERE rowid = ?1");
        for (int64_t rowid : rows) {
            up.bind(1, Value(static_cast<long long>(rowid)));
            up.run();
            up.reset();
        }
    });
}

bool step55(Context& cx, UpgradeRun& run, const V55Services& services) {
    Calls s{cx, run};
    // 1.
    s.col("favourites", "mycriteria", 4, "M");
    if (s.changed("favourites", "myandor", 1, "N")) clientListFavourites(cx);
    // 2.
    s.col("contacts", "emailcc", 50);
    if (!s.ok()) return false;
    // 3, at every run.
    introsourcLookup(cx);
    // 4 to 6.
    s.col("client", "accntnote", 50);
    s.col("contacts", "accntnote", 4, "M");
    s.col("symbolh", "category", 30);
    s.col("symbold", "subindex", 22);
    if (s.changed("symbolh", "inuse", 1, "L")) allTrue(cx, "symbolh", "inuse");
    s.col("client", "introsourc", 40);
    s.col("client", "sourcedesc", 40);
    // 7: a text description is widened with its list; a memo one stays. The
    // widening's result is not tested: a failure is told after the step.
    if (s.changed("introsourc", "introsourc", 40)) {
        const std::optional<runtime::FieldDef> d = fieldOf(cx, "introsourc", "descriptn");
        if (d && d->type == 'C') (void)sqlmodifytable(cx, run, "introsourc", "descriptn", 40, "C");
    }
    // 8 to 10.
    s.col("zorcfg", "gptecactiv", 1, "L");
    s.col("zorcfg", "gptecadmin", 6);
    if (s.changed("zorfield", "mergefield", 50) && services.questionmergecodes) services.questionmergecodes(cx);
    s.col("zorfield", "mergehead", 4, "M");
    for (int i = 1; i <= 12; ++i) s.col("zorfield", ("merge" + std::to_string(i)).c_str(), 4, "M");
    for (int i = 1; i <= 12; ++i) s.col("zorfield", ("mergeinc" + std::to_string(i)).c_str(), 1, "L");
    s.col("zorform1", "document", 4, "M");
    // 11 to 13.
    if (s.changed("atemplate", "isactive", 1, "L")) allTrue(cx, "atemplate", "isactive");
    if (s.changed("appttype", "isactive", 1, "L")) {
        allTrue(cx, "appttype", "isactive");
        setLookupRow(cx, "appttype", "browseexpr = ?1", {Value::memo(appttypeBrowseExpression())});
    }
    if (s.changed("charglst", "isactive", 1, "L")) allTrue(cx, "charglst", "isactive");
    // 14.
    s.col("invopts", "invtrrefer", 1, "L");
    s.col("invopts", "invtrtdesc", 1, "L");
    s.col("invopts", "invtrtcode", 1, "L");
    s.col("treatment", "descriptn", 4, "M");
    s.col("treatment", "billcode", 20);
    if (!s.ok()) return false;
    // 15, at every run; the update copy is erased after the commit.
    standardInvoiceLayout(cx);
    // 16 to 21.
    s.col("zorcfg", "lastreindx", 8, "T");
    if (s.changed("apptcfg", "gappttreat", 1, "L")) allTrue(cx, "apptcfg", "gappttreat");
    if (s.changed("appointm", "treatid", 22)) routineTreatments(cx);
    s.col("appointm", "tobeconf", 1, "L");
    if (hasTable(cx, "events") && s.changed("events", "showattend", 1, "L")) allTrue(cx, "events", "showattend");
    if (s.changed("appointm", "haptindex", 22) && services.eventAttendees) services.eventAttendees(cx, run);
    // 22.
    s.col("blckappt", "duration", 4, "N");
    s.col("zorcfg", "climage", 1, "L");
    s.col("zorcfg", "consimage", 1, "L");
    s.col("apptcfg", "showclid", 1, "L");
    s.col("zorcfg", "taskspacer", 2, "N");
    s.col("uprofile", "taskspacer", 2, "N");
    s.col("zorform1", "consoption", 1, "N");
    s.col("appttype", "formid", 22);
    if (!s.ok()) return false;
    // 23, at every run.
    foreignEpisodes(cx);
    // 24 and 25.
    s.col("aappointm", "department", 30);
    s.col("aappointm", "reopen", 1, "L");
    s.col("aappointm", "ticketno", 5, "N");
    s.col("aappointm", "treatid", 22);
    s.col("aappointm", "tobeconf", 1, "L");
    s.col("aappointm", "haptindex", 22);
    for (const char* t : {"appointm", "diarweek", "charges", "treatment", "payhead"}) s.col(t, "department", 30);
    if (hasTable(cx, "events")) s.col("events", "department", 30);
    s.col("holding", "department", 30);
    // 26.
    s.col("appointm", "showattend", 1, "L");
    s.col("appointm", "noattend", 3, "N");
    s.col("appointm", "minattend", 3, "N");
    if (s.changed("appointm", "maxattend", 3, "N") && services.eventHeaders && !services.eventHeaders(cx, run))
        return false;
    // 27.
    s.col("apptcfg", "jxdisptype", 1, "N");
    s.col("room", "jayexroom", 4, "M");
    s.col("room", "jayexaudio", 4, "M");
    s.col("uprofile", "zorr", 1, "L");
    s.col("uprofile", "zorrid", 4, "N");
    s.col("uprofile", "zorruser", 60);
    s.col("uprofile", "zorrpass", 32);
    return s.ok();
}

}  // namespace

std::string introsourcBrowseExpression() { return "introsourc,Source of Intro.,150\rdescriptn,Description,150"; }

std::string appttypeBrowseExpression() {
    return "appttype,Appointment Type,250,appttype\r"
           "remindunit,Remind in,50,remindunit\r"
           "unitfreq, ,50,unitfreq\r"
           "lettername,Letter,200,lettername\r"
           "isactive,Active,50,isactive";
}

Status addV55Steps(UpgradeSteps& steps, V55Services services) {
    UpgradeStep s;
    s.version = "4.0.55";
    s.body = [services](Context& cx, UpgradeRun& run) { return step55(cx, run, services); };
    s.after = [](Context& cx, UpgradeRun&) { eraseCopiedLayout(cx); };
    return steps.add(std::move(s));
}

}  // namespace zor
