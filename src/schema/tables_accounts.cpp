// Schema catalogue, account group: charges, invoices, payments and their
// allocations, estimates, the price list, commission, provider codes and
// payment methods. Money is N(10,2); invoicee names are 80 wide, the width
// of the invoicee look-ups' names, except where the table fixes 40.
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

namespace {

const char* const kInvoiceKey = "printf('%-6s%s', invoiceno, systemid)";

TableDef chargesTable() {
    return {"charges",
            {
                C("chgindex", 22),     // chosen: a record id
                C("clientno", 11),
                D("date"),
                C("eventid", 22),
                C("practitner", 30),
                N("invoiceto", 1),
                C("contactid", 22),
                C("contlistid", 10),
                C("invoicee", 80),     // chosen
                C("authcode", 30),     // chosen, as treatment.authcode
                N("invoicwhen", 1),
                C("invoiceno", 6),
                C("systemid", 6),
                D("invdate"),
                N("net", 10, 2),
                N("total", 10, 2),
                C("location", 30),
                N("quantity", 7, 2),
                N("vatcode", 3),
                C("proccode", 20),
                C("department", 30),
                M("chgnotes"),
                C("batchno", 30),
                D("expirydate"),
            },
            {
                tag("chgindex", "chgindex"),
                tag("cldate", "printf('%-11s%s', clientno, date)"),
                tag("eventid", "eventid"),
                tag("invoiceno", kInvoiceKey),
                // The account figures sum a client's rows.
                tag("clientno", "clientno"),
            }};
}

TableDef invoiceTable() {
    return {"invoice",
            {
                C("invoiceno", 6),
                C("systemid", 6),
                C("clientno", 11),
                C("contactid", 22),
                C("invoicee", 80),     // chosen
                N("clienttot", 10, 2),
                N("clientpaid", 10, 2),
                N("inveetot", 10, 2),
                N("inveepaid", 10, 2),
                C("indexkey", 22),
            },
            // The balances sum a client's or a third party's invoices.
            {tag("invoiceno", kInvoiceKey), tag("clientno", "clientno"), tag("contactid", "contactid"),
             indexkeyTag()}};
}

TableDef payheadTable() {
    return {"payhead",
            {
                C("payindex", 22),     // chosen: a record id
                C("clientno", 11),
                N("invoiceto", 1),
                C("contactid", 22),
                C("invoicee", 80),     // chosen
                D("datepaid"),
                N("payment", 10, 2),
                N("amountpaid", 10, 2),
                C("howpaid", 20),
                C("location", 30),
                N("percent", 6, 2),
                M("cardno"),
                C("startdate", 6),
                C("expdate", 6),
                N("issueno", 5),
                C("department", 30),
                D("bankdate"),
                C("bankmethod", 20),
                C("bankref", 6),
            },
            {
                tag("payindex", "payindex"),
                tag("cldate", "printf('%-11s%s', clientno, datepaid)"),
                tag("bankmdate", "printf('%-20s%s', bankmethod, bankdate)"),
                // The balances sum a client's or a third party's payments.
                tag("clientno", "clientno"),
                tag("contactid", "contactid"),
            }};
}

TableDef paydetTable() {
    return {"paydet",
            {C("payindex", 22), C("invoiceno", 6), C("systemid", 6), N("amountpaid", 10, 2), C("indexkey", 22)},
            {tag("invoiceno", kInvoiceKey), tag("payindex", "payindex"), indexkeyTag()}};
}

TableDef estheadTable() {
    return {"esthead",
            {
                C("estindex", 22),
                C("estno", 6),
                C("estref", 20),
                C("systemid", 6),
                C("clientno", 11),
                C("fullname", 80),     // chosen, as client.fullname
                C("descriptn", 60),    // chosen
                M("details"),          // chosen: printed text of any length
                D("completed"),        // chosen: a date, empty while open
                N("invoiceto", 1),
                C("invoicee", 40),
                C("contactid", 22),
                C("contlistid", 10),
            },
            {}};
}

TableDef estdetTable() {
    return {"estdet",
            {
                C("estindex", 22),
                C("descriptn", 60),    // chosen
                N("net", 10, 2),
                N("total", 10, 2),
                N("vatcode", 3),
                N("quantity", 10, 2),
                C("proccode", 20),
                M("chgnotes"),
            },
            {}};
}

TableDef charglstTable() {
    return {"charglst",
            {
                C("code", 20),         // chosen
                C("descriptn", 60),    // chosen
                N("net", 10, 2),
                N("gross", 10, 2),
                C("type", 20),         // chosen: a charge type
                C("category", 30),
                C("supplier", 40),     // chosen
                L("isactive"),
                N("purchnet", 10, 2),
                N("purchgross", 10, 2),
                N("totalstock", 10, 2),
                L("checkbatch"),
                L("ismulti"),
                L("warning"),
                C("warnmsg", 50),
                M("chgnotes"),
                C("location", 30),
                N("vatcode", 3),
                C("proccode", 20),
                C("indexkey", 22),
            },
            {indexkeyTag()}};
}

TableDef commsnTable() {
    return {"commsn",
            {
                C("practitner", 30),
                C("type", 20),         // chosen, as charglst.type
                N("commsn", 6, 2),     // chosen: a percentage
                N("fixedfee", 10, 2),
                C("indexkey", 22),
            },
            // Rows are sought by practitioner followed by charge type; the
            // tag name is chosen.
            {tag("practitner", "printf('%-30s%s', practitner, type)"), indexkeyTag()}};
}

TableDef provcodeTable() {
    return {"provcode",
            {
                C("practitner", 30),
                C("contactid", 22),
                C("location", 30),
                C("provcode", 20),     // chosen
                C("indexkey", 22),
            },
            {tag("practitner", "printf('%-30s%s', practitner, contactid)"), indexkeyTag()}};
}

TableDef howpaidTable() {
    return {"howpaid",
            {C("howpaid", 20), C("bankmethod", 20), N("autodays", 2), C("indexkey", 22)},
            {indexkeyTag()}};
}

}  // namespace

void accountTables(std::vector<TableDef>& out) {
    out.push_back(chargesTable());
    out.push_back(invoiceTable());
    out.push_back(payheadTable());
    out.push_back(paydetTable());
    out.push_back(estheadTable());
    out.push_back(estdetTable());
    out.push_back(charglstTable());
    out.push_back(commsnTable());
    out.push_back(provcodeTable());
    out.push_back(howpaidTable());
    // The clinic's expenses; only the columns the upgrade reads or brings.
    out.push_back({"expense",
                   {D("date"), D("datepaid"), N("vatcode", 3), D("invdate"), D("bankdate"), C("bankref", 6)},
                   {}});
}

}  // namespace zor::schema
