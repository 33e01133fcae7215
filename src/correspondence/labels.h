// Address labels on the clinic's label printer, and the look-up of the
// installed PDF printer.
//
// The printer is the run's current printer (cx.printers): printlabel makes
// the label printer current for the label and puts the run's printer back
// on every exit. The system's default printer is never changed.
#pragma once

#include <optional>
#include <string>

namespace zor {

struct Context;

// printlabel: prints one address label for the client `clientno` with the
// layout named by [Printers] LabelLayout of `ginifile` (a file in the data
// set's `formats` folder) on the label printer `glabelprint`. Answers true
// when the label was sent to the printer. With `noprompt` no message is
// shown; otherwise each failure is explained in an OK box.
//
// When the work table `cclient` holds another client, the clinic program
// is asked to make the asked-for client current (setcurrentclient with the
// number and true); the label is made only when `cclient` then holds that
// client, else it is refused as when no client is given. A configured name
// "<printer> (from <computer>)" that the system does not list falls back to
// the first installed printer one of whose name, port, driver, comment or
// location begins with "<printer>" (an empty base name matches nothing).
//
// Leaves the one-row cursor `label` (fullname, address) open and selected,
// `m.address` and the client memory copy set; never raises.
bool printlabel(Context& cx, const std::string& clientno, bool noprompt);

// pdfprinterinstalled: the name of the last installed printer whose port,
// upper-cased, begins with `prefix` upper-cased; "" when none. The default
// prefix "CUPS-PDF" finds the PDF queue of printer-driver-cups-pdf, whose
// device URI begins "cups-pdf:".
std::string pdfprinterinstalled(Context& cx, const std::optional<std::string>& prefix = std::nullopt);

}  // namespace zor
