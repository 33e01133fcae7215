// Visit-event ids (see events.h), over the data-access layer.
#include "foundation/events.h"

#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "foundation/ids.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// Memory-variable arrays that the selects below write their rows to. The function that fills one
// also releases it before it returns.
constexpr const char* kCandidates = "geteventid_candidates";
constexpr const char* kReferences = "deleteeventid_refs";

// Answers the first entry of `kinds` that the trimmed, upper-cased text begins with, so "
// charges2" gives "CHARGES". The entries must be written in capitals to match, and the callers
// compare the result with those same spellings; no match gives an empty string.
std::string kindOf(std::string_view text, std::initializer_list<const char*> kinds) {
    std::string u = upper(trim(text));
    for (const char* k : kinds)
        if (startsWith(u, k)) return k;
    return {};
}

std::string makeEvent(Context& cx, std::string_view clientno, runtime::Date date) {
    std::string id = uniqueid(cx);
    dosqlinsert(cx, "eventid", {{"clientno", Value(rtrim(clientno))}, {"date", Value(date)}}, "eventid", id);
    return id;
}

// Whether `table` holds a row carrying the event (beyond the extra condition).
bool referenced(Context& cx, const char* table, std::string_view eventid, const std::string& extra = {},
                const runtime::Params& extraParams = {}) {
    // `extra` is joined to the condition as SQL text, so a value it needs has to travel in
    // `extraParams` under the name the text uses, as `:chgindex` does.
    runtime::Params params{{"eventid", Value(rtrim(eventid))}};
    params.insert(params.end(), extraParams.begin(), extraParams.end());
    std::string where = "eventid = :eventid";
    if (!extra.empty()) where += " AND " + extra;
    return dosqlselect(cx, "eventid", table, "ARRAY", kReferences, where, "", "", "", params) > 0;
}

}  // namespace

std::string geteventid(Context& cx, std::string_view xclientno, runtime::Date xdate, std::string_view xwherefrom,
                       std::string_view xindex, std::string_view xpractitner, bool xsilent) {
    runtime::SelectedAreaGuard keepArea(cx.db);
    runtime::ProcFrame frame(cx.db, "GETEVENTID");

    // This test has to come before kindOf, which also answers empty for a blank text: after it, an
    // empty kind would end in "-1" instead of a new event.
    if (blank(xclientno) || xdate.empty() || blank(xwherefrom)) return makeEvent(cx, xclientno, xdate);

    std::string kind = kindOf(xwherefrom, {"DIARY", "CONSULTATION", "CHARGES"});
    if (kind.empty()) return "-1";

    // The client's events of the day, less those another row of the caller's
    // table carries (the caller's own row, named by its key, does not count).
    std::string where = "date = :date AND clientno = :clientno AND ifnull(eventid, '') <> ''";
    runtime::Params params{{"date", Value(xdate)}, {"clientno", Value(rtrim(xclientno))}};
    // Charges skip the exclusion because any number of them may share an event, so every event of
    // the day stays a candidate.
    if (kind != "CHARGES") {
        // Table and key names go into the SQL as text and therefore come from these fixed pairs,
        // not from the caller.
        const char* table = kind == "DIARY" ? "appointm" : "consultation";
        const char* key = kind == "DIARY" ? "aptindex" : "consultid";
        where += std::string(" AND NOT EXISTS (SELECT 1 FROM ") + table + " AS carrier WHERE carrier.eventid = eventid.eventid" +
                 " AND carrier.clientno = :clientno AND carrier.date = :date" +
                 " AND (:ownkey = '' OR ifnull(carrier." + key + ", '') <> :ownkey))";
        // With an own key "A1", the row A1 does not rule its event out, but a row with another key
        // or a null key does. With an empty key the first half of the test is true, so any carrier
        // row rules the event out.
        params.emplace_back("ownkey", Value(rtrim(xindex)));
    }
    cx.db.vars.setArray(kCandidates, {});
    int found = dosqlselect(cx, "eventid", "eventid", "ARRAY", kCandidates, where, "", "", "", params);
    // The ids are copied out so that the array can be released before the host's form opens.
    std::vector<std::string> candidates;
    if (found > 0)
        if (const auto* rows = cx.db.vars.findArray(kCandidates))
            for (const auto& row : *rows)
                if (!row.empty()) candidates.push_back(row.front().text());
    cx.db.vars.release(kCandidates);

    if (candidates.empty()) return makeEvent(cx, xclientno, xdate);
    if (candidates.size() == 1 || xsilent) return candidates.front();

    std::string xeventid;
    // Reached only with two or more candidates. The form gets the matched kind, not the caller's
    // raw text.
    if (cx.host) xeventid = cx.host->selectevent(xclientno, xdate, kind, xpractitner);
    if (!xeventid.empty()) return xeventid;
    return makeEvent(cx, xclientno, xdate);
}

void deleteeventid(Context& cx, std::string_view xeventid, std::string_view xwherefrom, std::string_view xindex) {
    runtime::SelectedAreaGuard keepArea(cx.db);
    runtime::ProcFrame frame(cx.db, "DELETEEVENTID");
    // An appointment is called "APPOINTM" here, whereas geteventid takes "DIARY"; "DIARY" matches
    // nothing here and the event stays.
    std::string kind = kindOf(xwherefrom, {"APPOINTM", "CHARGES", "CONSULTATION"});
    if (kind.empty()) return;

    bool inUse = false;
    if (kind == "APPOINTM") {
        inUse = referenced(cx, "charges", xeventid) || referenced(cx, "consultation", xeventid);
    } else if (kind == "CHARGES") {
        // Other charges may share the event, so this kind also searches its own table, leaving out
        // the row `xindex`. The other two kinds search only the tables that are not their own, so
        // the caller's row does not block the delete.
        inUse = referenced(cx, "appointm", xeventid) || referenced(cx, "consultation", xeventid) ||
                referenced(cx, "charges", xeventid, "ifnull(chgindex, '') <> :chgindex",
                           {{"chgindex", Value(rtrim(xindex))}});
    } else {
        inUse = referenced(cx, "charges", xeventid) || referenced(cx, "appointm", xeventid);
    }
    // Released once, after the last call of `referenced`, since those calls all select into this
    // one array.
    cx.db.vars.release(kReferences);
    if (!inUse) dosqldelete(cx, "eventid", "eventid", xeventid);
}

}  // namespace zor
