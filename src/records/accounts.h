// Account figures for the accounts forms and reports of the clinic program:
// balances, what third parties owe, charges not yet invoiced, the payment
// and credit lines under an invoice, the appointment report's charge and
// payment totals, coded-field labels, the invoice terms text, the financial
// year's label and the total of the open monthly estimates.
//
// Every routine reads the account tables (`charges`, `invoice`, `payhead`,
// `paydet`, `esthead`, `estdet`, `contacts`) and writes nothing but the
// caller's report variables. Sums are one select each over all matching
// rows; a sum over no rows, and one whose select failed, is 0. An empty
// client number or contact id names no rows (keys compare exactly).
//
// Money text is the currency symbol (cx.g.currencysymbol) followed by the amount
// with two decimals, trimmed; a negative amount has its minus sign after the
// symbol ("£-5.00").
#pragma once

#include <string>
#include <string_view>

#include "runtime/date.h"
#include "runtime/value.h"

namespace zor {

struct Context;

// The amount as money text: symbol, then two decimals, half away from zero.
std::string moneytext(Context& cx, double amount);

// The client's balance: what their invoices still owe the clinic, less what
// their payments have not yet been allocated. 0 for an empty number.
double getclientbalance(Context& cx, std::string_view clientno);
// What third parties still owe on the client's invoices. 0 for an empty number.
double getclient3rdpartybalance(Context& cx, std::string_view clientno);
// The total of the client's charges not yet invoiced. 0 for an empty number.
double getclientoscharges(Context& cx, std::string_view clientno);
// The third party's balance (invoices still owed less unallocated
// payments). When the contact exists: shows the must-be-in-credit box and
// then the over-limit or near-limit box as its credit terms say (stop boxes
// without a time-out), and sets m.contact, m.company, m.crlimit, m.warnlevel
// and m.incredit where the caller has declared them. 0 for an empty id.
double get3rdpartybalance(Context& cx, std::string_view contactid);
// Kept for the accounts forms that call it: changes nothing, answers true.
bool updateclientbalance(Context& cx, std::string_view clientno, double amount);

// The payment lines of an invoice copy, from the current row of the
// selected report cursor `invprint`; each line ends with CR. Leaves
// `paydet` and `payhead` open and `invprint` selected.
std::string invoicepayments(Context& cx);
// The same for a credit note: "to" for "by", payments issued, amounts negated.
std::string invoicecredits(Context& cx);

// For the current row of the appointment report's cursor `reportalias`:
// adds the visit event's charges to the report's variables xchgtot and
// xchgnet, and those invoiced to xinvtot and xinvnet, setting xchgexist and
// xinvexist (xchgtot and xinvtot must exist, error 12 otherwise; the net
// variables and the flags are set only where the report declared them).
// Leaves `charges` open in `eventid` order.
void getapptacct(Context& cx);
// Adds each payment of the row's client dated the row's day once to
// xpaytot, setting xpayexist. Leaves `payhead` open in `cldate` order.
void getapptpayments(Context& cx);

// A payer code's label, nine characters: "Client   ", "Other    ", "Not Set  ".
std::string invoiceto(const runtime::Value& code = runtime::Value());
// The current `charges` row's `invoicwhen` as a label.
std::string invoicwhen(Context& cx);
// The invoice terms text from the data set's file invoice/tandc.txt, or
// the message saying it cannot be opened or is not there.
std::string gettandc(Context& cx);
// The label of the financial year holding `date` (nine characters), the
// year beginning in month cx.g.gfinyear.
std::string finyear(Context& cx, runtime::Date date);
// The monthly net the estimate forms offer: always 150.
double getmonthlynet(Context& cx, std::string_view clientno, std::string_view contactid);
// The total of the open monthly estimates of a third party (by contact id)
// or else of a client, as money text, with tax added per line at the rate
// of cx.host->gettaxrate on `date` when the clinic is tax registered; "-1"
// when there is none, the select failed, or neither id nor number is given.
std::string estimatetotal(Context& cx, std::string_view clientno, std::string_view contactid, runtime::Date date);

}  // namespace zor
