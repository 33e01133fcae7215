// Treatment episodes: limits, milestones, the current episode, merge codes
// and appointment linking.
#include "records/treatment.h"

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "records/appointment_lists.h"
#include "records/contact_merge.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "runtime/workarea.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Date;
using runtime::Value;

namespace {

// The memory array through which readEpisodes receives its rows; it is emptied before and after
// each read.
constexpr const char* kEpisodes = "zor_episodes";

// One `treatment` row as read. A conslimit of 0 or less means no limit, and treatid has its
// trailing blanks removed so that it can serve as a key value.
struct Episode {
    std::string treatid, treatname, milestones;
    Date startdate;
    double conssofar = 0, conslimit = 0, constotal = 0;
};

// The client's open episodes, or the one episode `treatid` of that client;
// nullopt when the read failed.
std::optional<std::vector<Episode>> readEpisodes(Context& cx, const std::string& clientno, const std::string& treatid) {
    std::string where = "clientno = :zor_client AND ";
    runtime::Params params = {{"zor_client", Value(clientno)}};
    // Only the search without an id is confined to open episodes; an episode asked for by id is
    // found even when it has ended.
    if (trim(treatid).empty()) {
        where += "enddate = ''";
    } else {
        where += "treatid = :zor_treat";
        params.emplace_back("zor_treat", Value(treatid));
    }
    // Emptied first so that rows of an earlier read cannot be mistaken for this one's.
    cx.db.vars.setArray(kEpisodes, {});
    int n = dosqlselect(cx, "treatid, treatname, startdate, conssofar, conslimit, constotal, milestones", "treatment",
                        "ARRAY", kEpisodes, where, "", "startdate", "", params);
    // A negative count is a failed read, which the callers can tell from an empty list, the answer
    // when no row matches.
    if (n < 0) return std::nullopt;
    std::vector<Episode> out;
    // The positions follow the column list of the select, not the order of the struct: milestones
    // is the last column, r[6], but the third member. Change the two lists together.
    if (n > 0)
        for (const auto& r : cx.db.vars.array(kEpisodes))
            out.push_back({rtrim(r[0].text()), r[1].text(), r[6].text(), r[2].date(), r[3].number(), r[4].number(),
                           r[5].number()});
    cx.db.vars.setArray(kEpisodes, {});
    return out;
}

std::string wholeNumber(double v) { return runtime::formatNumber(v, 0); }

// Whether appointment number `n` is one of the milestones: the list's
// separators (comma, colon, semicolon, equals, hyphen, blank) all count as
// "|"; a line break does not separate.
bool isMilestone(const std::string& milestones, int n) {
    // Bars at both ends let the first and last entries match like the others: "3, 6-9" becomes
    // "|3||6|9|", so 6 is found, while 1 would not match inside 10. A hyphen separates and makes
    // no range, so 7 is not a milestone there.
    std::string list = "|";
    for (char c : milestones) list += (c == ',' || c == ':' || c == ';' || c == '=' || c == '-' || c == ' ') ? '|' : c;
    list += "|";
    return list.find("|" + std::to_string(n) + "|") != std::string::npos;
}


// Whether the episode belongs to the client.
bool episodeOfClient(Context& cx, const std::string& treatid, const std::string& clientno) {
    // A blank id or client belongs to nobody, whatever rows with empty fields the table may hold.
    if (trim(treatid).empty() || trim(clientno).empty()) return false;
    auto v = cx.db.scalar("SELECT 1 FROM treatment WHERE treatid = :t AND clientno = :c LIMIT 1",
                          {{"t", Value(treatid)}, {"c", Value(clientno)}});
    return v.has_value();
}

// A field of the episode's row as merged text.
std::string fieldText(Context& cx, const std::string& name) {
    const runtime::TableDef* def = schema::findTable("treatment");
    const runtime::FieldDef* f = def ? def->field(name) : nullptr;
    // A column name cannot be bound as a parameter, so only names the catalogue knows reach the
    // SQL; an unknown one merges as nothing.
    if (!f) return "";
    try {
        auto v = cx.db.scalar("SELECT " + runtime::quoteIdent(f->name) + " FROM treatment WHERE treatid = :t LIMIT 1",
                              {{"t", Value(cx.g.gtreatid)}});
        if (!v) return "{" + name + " - Treatment Details not Retrieved}";
        switch (f->type) {
            case 'C': case 'M': return trim(v->text());
            // Numbers of each kind show two decimals, so a count of 12 merges as "12.00".
            case 'N': case 'F': case 'I': case 'Y': return runtime::formatNumber(runtime::roundDecimal(v->number(), 2), 2);
            case 'D': {
                // Text that does not read as a date is merged as it is stored.
                auto d = runtime::dateFromStorageText(v->text());
                return d ? runtime::toBritish(*d) : v->text();
            }
            default: return v->text();
        }
    } catch (const runtime::RuntimeError&) {
        return "{" + name + " - Treatment Details not Retrieved}";
    }
}

}  // namespace

// With an episode id, the appointments are counted afresh, the milestone message is prepared and
// the stored totals are brought up to date before the limit is tested; without one, the client's
// open episodes are tested on their stored totals. The limit warning is the return value, while
// the milestone message and counts go out through memory variables.
std::string checktreatmentepisode(Context& cx, std::string_view xclientno, std::string_view xtreatid,
                                  std::string_view xthisaptindex, std::string_view xthisconsultid,
                                  std::string_view xeventid) {
    runtime::ProcFrame frame(cx.db, "CHECKTREATMENTEPISODE");
    const std::string client = rtrim(xclientno);
    if (trim(client).empty()) return "";
    const std::string treatid = rtrim(xtreatid);
    auto episodes = readEpisodes(cx, client, treatid);
    // A failed read and a client without episodes both give no warning, and the memory variables
    // below are then not touched.
    if (!episodes || episodes->empty()) return "";

    cx.db.vars.set("xmilestonemsg", Value(std::string()));
    cx.db.vars.set("xconssofar", Value(0));
    cx.db.vars.set("xtotalappts", Value(0));
    if (!trim(treatid).empty()) {
        // This refers into the list that the second read below replaces, so it must not be used
        // after that.
        Episode& e = episodes->front();
        cx.db.vars.set("xconslimit", Value(e.conslimit));
        cx.db.vars.set("cnt", Value(0));
        int position = 0;
        if (cx.host) {
            TreatmentApptCounts counts = cx.host->loadtreatmentapptcons(e.treatid, rtrim(xthisconsultid),
                                                                        rtrim(xthisaptindex), false, rtrim(xeventid));
            position = counts.position;
            cx.db.vars.set("xconssofar", Value(counts.conssofar));
            cx.db.vars.set("xtotalappts", Value(counts.totalappts));
        }
        // The test is on this appointment's place within the episode, not on the consultations
        // held so far.
        if (isMilestone(e.milestones, position))
            cx.db.vars.set("xmilestonemsg", Value("This is Appointment # " + std::to_string(position) +
                                                  " which is noted in your Treatment Milestones.\r\r" +
                                                  trim(e.milestones)));
        const double sofar = cx.db.vars.get("xconssofar").number();
        const double total = cx.db.vars.get("xtotalappts").number();
        // The row is written only when a count has changed. The episode is then read again so that
        // the limit test sees the new totals; if that read fails or finds nothing, the rows
        // already held are used.
        if (sofar != e.conssofar || total != e.constotal) {
            (void)dosqlupdate(cx, "treatment", {{"conssofar", Value(sofar)}, {"constotal", Value(total)}}, "treatid",
                              e.treatid);
            if (auto again = readEpisodes(cx, client, treatid); again && !again->empty()) episodes = again;
        }
    }

    std::vector<std::string> lines;
    for (const Episode& e : *episodes) {
        // The warning starts one consultation early: with a limit of 6 it appears from 5 onwards.
        if (e.conslimit > 0 && e.conssofar >= e.conslimit - 1)
            lines.push_back(trim(e.treatname) + ", commenced " + runtime::toBritish(e.startdate) +
                            " Total so far: " + wholeNumber(e.conssofar) + ", limit: " + wholeNumber(e.conslimit) +
                            "\r");
    }
    if (lines.empty()) return "";
    std::string text = lines.size() == 1
                           ? "The current Treatment Episode for this client has reached (or is near) the limit of "
                             "consultations allowed"
                           : "One or more Treatment Episodes for this client has reached (or is near) the limit of "
                             "consultations allowed";
    text += "\r\r";
    for (const auto& l : lines) text += l;
    return text;
}

// A single open episode is taken without asking. Otherwise the host's selection form decides, and
// its answer replaces the global id even when it is empty.
void setglobaltreatid(Context& cx, std::string_view xclientno) {
    runtime::ProcFrame frame(cx.db, "SETGLOBALTREATID");
    const std::string client = rtrim(xclientno);
    std::optional<std::vector<Episode>> open;
    if (!trim(client).empty()) open = readEpisodes(cx, client, "");
    if (open && open->size() == 1) {
        cx.g.gtreatid = open->front().treatid;
        return;
    }
    // With several open episodes the earlier choice stays in place while the form opens, and
    // remains if there is no host; with none, or after a failed read, it is cleared first.
    if (!open || open->empty()) cx.g.gtreatid.clear();
    cx.db.vars.set("xtreatid", Value(std::string()));
    if (cx.host)
        cx.g.gtreatid = rtrim(cx.host->treatmentselect({Value(true), Value(client), Value(true), Value(true), Value(true)}));
}

// The episode is settled first, from the form's variable, the global id or the user's choice, and
// the code is then matched from the special forms down to a plain field name. Failures come back
// as text in braces, so they show in the letter instead of stopping the merge.
std::string gettreatmentmergefield(Context& cx, MergeContext& mc, std::string_view xthistext) {
    runtime::ProcFrame frame(cx.db, "GETTREATMENTMERGEFIELD");
    try {
        const std::string code(xthistext);
        const std::string client = rtrim(mc.clientno());
        // A filled-in `xxformtreatid` takes precedence over the global id; one that exists but is
        // blank is filled further down with the episode settled on, so that later codes using the
        // same variables find it.
        auto formEpisode = mc.vars.find("xxformtreatid");
        if (formEpisode && formEpisode->isText() && !trim(formEpisode->text()).empty())
            cx.g.gtreatid = rtrim(formEpisode->text());
        // An episode chosen for another patient is never merged into this one's letter.
        if (!episodeOfClient(cx, cx.g.gtreatid, client)) cx.g.gtreatid.clear();
        if (trim(cx.g.gtreatid).empty()) setglobaltreatid(cx, client);
        if (trim(cx.g.gtreatid).empty()) return "{No Treatment Details Selected}";
        if (formEpisode && formEpisode->isText() && trim(formEpisode->text()).empty())
            mc.vars.set("xxformtreatid", Value(cx.g.gtreatid));
        const std::string episode = cx.g.gtreatid;

        // The order of these tests matters: the last appointment test is a bare prefix that would
        // also catch ":-1" and ":1", and an appointment code that passed them all would be taken
        // for a field name.
        if (startsWith(code, "<<TREATMENT-APPOINTMENTS>>") || startsWith(code, "<<TREATMENT-ALL-APPOINTMENTS>>"))
            return getmergeappts(cx, client, {}, {}, false, episode, 0, &mc);
        if (startsWith(code, "<<TREATMENT-APPOINTMENTS:-1>>") || startsWith(code, "<<TREATMENT-PAST-APPOINTMENTS>>"))
            return getmergeappts(cx, client, cx.db.clock().today(), {}, false, episode, -1, &mc);
        if (startsWith(code, "<<TREATMENT-APPOINTMENTS:1>>") || startsWith(code, "<<TREATMENT-FUTURE-APPOINTMENTS>>"))
            return getmergeappts(cx, client, cx.db.clock().today(), {}, false, episode, 1, &mc);
        if (startsWith(code, "<<TREATMENT-APPOINTMENTS:"))
            return getmergeappts(cx, client, cx.db.clock().today(), {}, false, episode, 0, &mc);

        const bool contactCode = startsWith(code, "<<TREATMENT-REFERRAL-CONTACT");
        const bool companyCode = startsWith(code, "<<TREATMENT-REFERRAL-COMPANY");
        if (contactCode || companyCode) {
            auto referrer = cx.db.scalar("SELECT contactid FROM treatment WHERE treatid = :t LIMIT 1",
                                         {{"t", Value(episode)}});
            if (!referrer) return "{Treatment Details not Retrieved}";
            const std::string id = rtrim(referrer->text());
            // A company code without ":1" gives the company, whatever other number it carries; a
            // contact code without a number gives the contact.
            if (code.find(":1") != std::string::npos) return MergeGetcontact(cx, mc, id);
            if (code.find(":2") != std::string::npos || companyCode) return MergeGetCompany(cx, mc, id);
            if (code.find(":3") != std::string::npos) return MergeGetCompanycontact(cx, mc, id);
            return MergeGetcontact(cx, mc, id);
        }

        // Checked before the field is looked at, so a missing episode gives the same text whether
        // or not the field name is known.
        if (!cx.db.scalar("SELECT 1 FROM treatment WHERE treatid = :t LIMIT 1", {{"t", Value(episode)}}))
            return "{Treatment Details not Retrieved}";
        // The prefix is cut off by length without a test, so the code must begin with it:
        // "<<TREATMENT-STARTDATE>>" becomes "startdate", which merges as a British date.
        std::string name = code.substr(std::string("<<TREATMENT-").size());
        if (name.size() >= 2 && name.substr(name.size() - 2) == ">>") name.resize(name.size() - 2);
        return fieldText(cx, lower(trim(name)));
    } catch (const runtime::RuntimeError&) {
        return "{Treatment Details not Retrieved}";
    }
}

// Gives the episode's id to the client's appointments in its period that have none yet.
// Appointments already assigned to an episode are left alone, so a repeated call does not move
// them.
void updateapptswithtreatid(Context& cx, std::string_view xtreatid, std::string_view xclientno, Date xstartdate,
                            Date xenddate) {
    runtime::ProcFrame frame(cx.db, "UPDATEAPPTSWITHTREATID");
    // Nothing happens when the setting is off or there is no start date, since the period would
    // have no lower bound.
    if (!cx.g.gappttreat || xstartdate.empty()) return;
    const std::string client = rtrim(xclientno);
    const std::string episode = rtrim(xtreatid);
    if (trim(client).empty() || trim(episode).empty()) return;
    std::string where = "clientno = :zor_client AND treatid = '' AND date >= :zor_start";
    runtime::Params params = {{"zor_client", Value(client)}, {"zor_start", Value(xstartdate)}};
    // Without an end date the period is open, and later appointments of any date are included.
    if (!xenddate.empty()) {
        where += " AND date <= :zor_end";
        params.emplace_back("zor_end", Value(xenddate));
    }
    // The count uses the same condition and parameters as the update below, so the number in the
    // question matches what would be assigned; keep them shared.
    auto count = cx.db.scalar("SELECT count(*) FROM appointm WHERE " + where, params);
    const int n = count ? static_cast<int>(count->number()) : 0;
    if (n == 0) return;
    // A single appointment is assigned without asking; from two upwards the user must agree, and a
    // refusal changes nothing.
    if (n > 1) {
        std::string question = "This Client has " + std::to_string(n) +
                               (xenddate.empty() ? " Appointments booked on or after the Start date of this Treatment Episode."
                                                 : " Appointments booked between the Start and End dates of this Treatment Episode.");
        question += "\r\rThese Appointments are not currently assigned to a Treatment Episode\r\r"
                    "Do you want to assign these Appointments to this Treatment Episode?";
        if (!yesnobox(cx, question)) return;
    }
    (void)dosqlupdate2(cx, "appointm", {{"treatid", Value(episode)}}, "aptindex", where, false, params);
}

}  // namespace zor
