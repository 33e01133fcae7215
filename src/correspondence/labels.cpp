/*
 * Prints a client's address label on the dedicated label printer and finds the installed PDF
 * printer. Printing first brings the client's row and memory variables into place, then fills a
 * one-row label cursor, switches printers and runs the chosen layout. The address block is built
 * from the memory variables, so the row has to be scattered before it. The printer choice is
 * shared by the whole run and is put back on leaving.
 */
#include "correspondence/labels.h"

#include <algorithm>
#include <cctype>

#include "correspondence/client_values.h"
#include "correspondence/layouts.h"
#include "foundation/context.h"
#include "foundation/dataenv.h"
#include "foundation/host.h"
#include "foundation/merge_context.h"
#include "foundation/msgbox.h"
#include "platform/printers.h"
#include "platform/profile.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

namespace {

using runtime::Value;

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// A value shorter than the prefix does not match, and an empty prefix matches everything.
bool beginsWith(const std::string& value, const std::string& prefix) {
    return value.compare(0, prefix.size(), prefix) == 0;
}

// Makes the label printer current, or the installed printer that a
// "(from" name stands for. False when neither can be made current.
bool selectLabelPrinter(platform::Printers& printers, const std::string& name) {
    if (printers.setCurrent(name)) return true;
    std::size_t from = name.find("(from");
    // For "Desk1 (from PC2)" the bracket is at position 6, so the first five characters, "Desk1",
    // are kept and the space is dropped.
    if (from == std::string::npos) return false;
    // The name before "(from" without the one character in front of it.
    std::string base = from == 0 ? std::string() : name.substr(0, from - 1);
    if (base.empty()) return false;  // an empty base would match every value
    for (const platform::PrinterInfo& p : printers.installed()) {
        for (const std::string* v : {&p.name, &p.port, &p.driver, &p.comment, &p.location}) {
            // The first printer with a matching field decides the result. If it cannot be made
            // current, the search does not go on to the others.
            if (beginsWith(*v, base)) return static_cast<bool>(printers.setCurrent(p.name));
        }
    }
    return false;
}

// The merge context of the client memory copy, for the address block.
std::string nameAndAddress(Context& cx) {
    // Works on a copy of all memory variables, so the client's row must have been scattered into
    // them beforehand.
    MergeContext mc;
    for (const std::string& n : cx.db.vars.names()) mc.vars.set(n, cx.db.vars.get(n));
    return getnamepaddress(cx, mc);
}

}  // namespace

bool printlabel(Context& cx, const std::string& clientno, bool noprompt) {
    // Answers false in every case, so that a failing step can report and leave in one statement;
    // noprompt silences only the box.
    auto tell = [&](const std::string& message) {
        if (!noprompt) OKbox(cx, message);
        return false;
    };
    if (trim(cx.g.glabelprint).empty()) {
        return tell("You do not have a Label Printer set up. Use Tools->Options to select a dedicated Label Printer.");
    }
    if (trim(clientno).empty()) return tell("Please select a client first.");

    try {
        opencursor(cx, "cclient");
        // Asks for the selected area anew at each call, because changing the client and opening
        // the cursor again can put another row or area in place.
        auto holdsClient = [&] {
            runtime::WorkArea& c = cx.db.selectedArea();
            return !c.eof() && textEqualsExact(c.get("clientno").text(), clientno);
        };
        if (!holdsClient()) {
            if (cx.host) cx.host->setcurrentclient(clientno, true);
            opencursor(cx, "cclient");
            if (!holdsClient()) return tell("Please select a client first.");
        }
        runtime::WorkArea& client = cx.db.selectedArea();
        client.scatter(cx.db.vars);

        std::string fullname = client.get("fullname").text();
        std::string address = nameAndAddress(cx);
        // A label cursor left by an earlier call is closed first, since the alias is used again.
        // The new one stays selected for the layout to run on.
        if (cx.db.used("label")) cx.db.close("label");
        runtime::WorkArea& label = cx.db.createCursor("label", {{"fullname", 'C', 50, 0}, {"address", 'M', 0, 0}});
        label.append({{"fullname", Value(fullname)}, {"address", Value::memo(address)}});
        cx.db.select("label");

        if (!cx.printers) {
            return tell("A Problem occured whilst selecting your Label printer. Please check the label printer "
                        "selection on the Tools->Options menu and try again.\r\rLabel Printer: " + cx.g.glabelprint);
        }
        platform::Printers& printers = *cx.printers;
        // The run's printer is put back on every exit from here on.
        struct PutBack {
            // The choice is noted before the label printer is selected; noting it later would
            // restore the label printer itself.
            platform::Printers& p;
            std::optional<std::string> choice;
            ~PutBack() { p.restoreChoice(choice); }
        } putBack{printers, printers.choice()};

        if (!selectLabelPrinter(printers, cx.g.glabelprint)) {
            return tell("A Problem occured whilst selecting your Label printer. Please check the label printer "
                        "selection on the Tools->Options menu and try again.\r\rLabel Printer: " + cx.g.glabelprint);
        }
        std::string layout = readPrivStr(cx.g.ginifile, "Printers", "LabelLayout");
        if (layout.empty()) {
            return tell("There is no default Label Layout selected. Please check the default label layout to use "
                        "on the Tools->Options menu.");
        }
        cx.db.vars.set("address", Value::memo(address));
        // The parts of the path are joined as they stand, so any separator between them has to
        // come from the stored values.
        Status printed = printLayout(cx, cx.g.currentdatafolder + cx.g.currentdatabase + "formats/" + layout,
                                     "Address label " + trim(clientno));
        if (!printed) {
            return tell("The Label could not be printed. Please check the label printer selection on the "
                        "Tools->Options menu and try again.");
        }
        return true;
    } catch (const runtime::RuntimeError&) {
        // A runtime error gives false without a box, whatever noprompt says.
        return false;
    }
}

// Compares the start of each printer's port without regard to case, using "CUPS-PDF" when no
// prefix is given. The loop runs to the end, so of several matches the last installed one is
// returned. An empty result means that none matched or that there are no printers.
std::string pdfprinterinstalled(Context& cx, const std::optional<std::string>& prefix) {
    if (!cx.printers) return "";
    std::string want = prefix ? upper(*prefix) : std::string("CUPS-PDF");
    std::string found;
    for (const platform::PrinterInfo& p : cx.printers->installed()) {
        if (beginsWith(upper(p.port), want)) found = p.name;
    }
    return found;
}

}  // namespace zor
