// Client figures, commission and medical-history tests (see services.h).
#include "records/services.h"

#include <string>

#include "foundation/context.h"
#include "foundation/loaders.h"
#include "foundation/tables.h"
#include "records/figures.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Value;
using runtime::WorkArea;

namespace {


// The key expression of a catalogued tag.
std::string tagKey(const char* table, const char* tag) {
    // Neither look-up is checked, so both names must be in the catalogue. Taking the key from
    // there makes the conditions below use the expression the tag is built on, which the index
    // search depends on.
    return schema::findTable(table)->index(tag)->expression;
}


// The practitioner's default rate and the `commsn` row of practitioner and
// type.
struct Commission {
    double rate = 0;      // per cent
    double fixedfee = 0;  // 0: none
};

// The default rate is read first and a matching `commsn` row then overrides it, so a type without
// a row still gets the default. `uprofile` is left selected, which is why the callers hold a guard
// on the selected area.
Commission lookUpCommission(Context& cx, std::string_view xpractitioner, std::string_view xtype) {
    Commission c;
    std::string practitioner = rtrim(xpractitioner);
    WorkArea* commsn = cx.db.area("commsn");
    if (!commsn) runtime::raise(runtime::err::kAliasNotFound, "alias 'commsn'");
    cx.db.select("uprofile");
    WorkArea& uprofile = cx.db.selectedArea();
    uprofile.setOrder("user_name");
    if (!blank(practitioner) && uprofile.seek(Value(practitioner))) c.rate = uprofile.get("commsn").number();
    commsn->setOrder("practitner");
    // The key is the practitioner padded to 30, then the type. A longer name would push the type
    // out of its place, so it is not sought and keeps the default rate.
    if (!blank(practitioner) && practitioner.size() <= 30 &&
        commsn->seek(Value(padr(practitioner, 30) + rtrim(xtype)))) {
        // A fee of 0 means none is set; the row's own rate then replaces the default, even when
        // that rate is 0.
        double fee = commsn->get("fixedfee").number();
        if (fee != 0) c.fixedfee = fee;
        else c.rate = commsn->get("commsn").number();
    }
    return c;
}

// The client's medical-history answer to the question begins with `start`.
bool answerBegins(Context& cx, std::string_view xclientno, std::string_view xquestionid, const char* start) {
    std::string clientno = rtrim(xclientno);
    // The client number takes 11 places in the key, so a longer one cannot be matched, and a blank
    // question would leave the client number alone as the key.
    if (blank(clientno) || clientno.size() > 11 || blank(xquestionid)) return false;
    runtime::SelectedAreaGuard keep(cx.db);
    if (!opendbf(cx, "medhist", "clientno")) return false;
    WorkArea& wa = cx.db.selectedArea();
    if (!wa.seek(Value(padr(clientno, 11) + rtrim(xquestionid)))) return false;
    return startsWith(wa.get("answer").text(), start);
}

}  // namespace

double getspend(Context& cx, std::string_view xclientno, runtime::Date xdatefrom, runtime::Date xdateto) {
    runtime::ProcFrame frame(cx.db, "GETSPEND");
    runtime::SelectedAreaGuard keep(cx.db);
    std::string clientno = rtrim(xclientno);
    if (blank(clientno)) return 0;
    // The range of the tag cldate (client number in 11, then the date)
    // finds the client's rows of the period through the index.
    const std::string key = tagKey("charges", "cldate");
    std::string client = padr(clientno, 11);
    // Both bounds start with the same padded client number, so the range stays within one stretch
    // of the index; the test on clientno then makes the match exact.
    return selectFigure(cx, "xspend", "sum(net)", "charges",
                        key + " BETWEEN :zor_lo AND :zor_hi AND clientno = :zor_clientno",
                        {{"zor_lo", Value(client + runtime::toStorageText(xdatefrom))},
                         {"zor_hi", Value(client + runtime::toStorageText(xdateto))},
                         {"zor_clientno", Value(clientno)}});
}

int getnoofappointments(Context& cx, std::string_view xclientno, runtime::Date xdatefrom, runtime::Date xdateto) {
    runtime::ProcFrame frame(cx.db, "GETNOOFAPPOINTMENTS");
    runtime::SelectedAreaGuard keep(cx.db);
    std::string clientno = rtrim(xclientno);
    if (blank(clientno)) return 0;
    // The range of the tag clientno_d (client number in 11, the date in 10,
    // the time): every entry of the last day sorts below the day's text
    // followed by character 127.
    const std::string key = tagKey("appointm", "clientno_d");
    std::string client = padr(clientno, 11);
    // In SQLite || binds tighter than <, so char(127) is joined to the upper bound before the
    // comparison. The key range narrows the search; the plain conditions on clientno and date
    // settle which entries count.
    double n = selectFigure(cx, "xappts", "count(*)", "appointm",
                            key + " >= :zor_lo AND " + key + " < :zor_hi || char(127)" +
                                " AND clientno = :zor_clientno AND date BETWEEN :zor_from AND :zor_to"
                                " AND apttype = '' AND NOT dna",
                            {{"zor_lo", Value(client + padr(runtime::toStorageText(xdatefrom), 10))},
                             {"zor_hi", Value(client + padr(runtime::toStorageText(xdateto), 10))},
                             {"zor_clientno", Value(clientno)},
                             {"zor_from", Value(xdatefrom)},
                             {"zor_to", Value(xdateto)}});
    return static_cast<int>(n);
}

double commsnrate(Context& cx, std::string_view xpractitioner, std::string_view xtype) {
    runtime::ProcFrame frame(cx.db, "COMMSNRATE");
    runtime::SelectedAreaGuard keep(cx.db);
    Commission c = lookUpCommission(cx, xpractitioner, xtype);
    return c.fixedfee != 0 ? c.fixedfee : c.rate;
}

double commsncalc(Context& cx, std::string_view xpractitioner, std::string_view xtype, double xnet,
                  std::optional<double> xpaidpercent) {
    runtime::ProcFrame frame(cx.db, "COMMSNCALC");
    runtime::SelectedAreaGuard keep(cx.db);
    Commission c = lookUpCommission(cx, xpractitioner, xtype);
    // With a fee of 15, a charge paid 60 per cent gives 0 and one paid 100 per cent gives 15;
    // leaving the percentage out counts as paid.
    if (c.fixedfee != 0) return !xpaidpercent || *xpaidpercent >= 100 ? c.fixedfee : 0;
    // The paid percentage plays no part here: 7.5 per cent of 33.33 is 2.49975, which gives 2.50.
    return runtime::roundDecimal(c.rate / 100 * xnet, 2);
}

bool mhyes(Context& cx, std::string_view xclientno, std::string_view xquestionid) {
    runtime::ProcFrame frame(cx.db, "MHYES");
    return answerBegins(cx, xclientno, xquestionid, "Yes");
}

bool mhno(Context& cx, std::string_view xclientno, std::string_view xquestionid) {
    runtime::ProcFrame frame(cx.db, "MHNO");
    return answerBegins(cx, xclientno, xquestionid, "No");
}

}  // namespace zor
