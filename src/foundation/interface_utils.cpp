// Interface utilities (see interface_utils.h).
#include "foundation/interface_utils.h"

#include <cmath>

#include "foundation/context.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "foundation/ui.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// The checks of validtime and validduration; `rangeJoin` is what stands
// between the heading and "must be between ...".
bool validEntry(Context& cx, std::string_view entry, std::string_view heading, bool mandatory,
                std::string_view rangeJoin) {
    const std::string e(entry);
    const std::string h(heading);
    auto refuse = [&](const std::string& text, int timeoutMs) {
        if (cx.ui) cx.ui->bell();
        messagebox(cx, text, ui::kOkOnly, std::nullopt, timeoutMs);
        return false;
    };
    // A mandatory entry may hold no blank at all, so "09:3 " is refused here. An optional one may
    // be left as the empty mask, two blanks either side of the colon.
    if (mandatory) {
        if (e.find(' ') != std::string::npos || e.size() < 5) return refuse("Please Enter the " + h, 2000);
    } else if (e == "  :  ") {
        return true;
    }
    // These are text comparisons, which follow time order for zero-padded HH:MM. "24:00" sorts
    // after "23:59" and is refused, as is " 9:30", because a blank sorts before "0".
    if (e < "00:00" || e > "23:59") return refuse(h + std::string(rangeJoin) + "must be between 00:00 and 23:59", 0);
    // "12:75" lies within the range above, so the minutes need their own test. The length is
    // tested first because substr throws when the text has fewer than three characters, and an
    // optional "12" gets this far.
    if (e.size() < 5 || e.substr(3, 2) > "59") return refuse("Invalid " + h + " entered", 0);
    return true;
}

// Counted from midnight, so 07:30:00.250 gives 27000.25. Click times passed to browsemouse and
// doubleclick are compared with this value and must use the same scale.
double secondsNow(Context& cx) { return cx.db.clock().now().msec / 1000.0; }

}  // namespace

bool validtime(Context& cx, std::string_view entry, bool mandatory) {
    return validEntry(cx, entry, "Time", mandatory, " ");
}
bool validtime(Context& cx, std::string_view entry, std::string_view heading, bool mandatory) {
    return validEntry(cx, entry, heading, mandatory, " ");
}
bool validduration(Context& cx, std::string_view entry, bool mandatory) {
    return validEntry(cx, entry, "Duration", mandatory, "");
}
bool validduration(Context& cx, std::string_view entry, std::string_view heading, bool mandatory) {
    return validEntry(cx, entry, heading, mandatory, "");
}

bool webAddressAllowed(std::string_view address) {
    std::string a = trim(address);
    std::string rest;
    if (istartsWith(a, "https://"))
        rest = a.substr(8);
    else if (istartsWith(a, "http://"))
        rest = a.substr(7);
    else
        return false;
    if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') return false;
    for (unsigned char c : a)
        if (c < 0x21 || c == 0x7F) return false;  // no blanks or control characters inside
    return true;
}

std::string helpArticleAddress(int helpid) {
    return std::string(kHelpSite) + "/kb/article.php?helpid=" + std::to_string(helpid);
}
std::string helpIndexAddress() { return std::string(kHelpSite) + "/kb"; }

bool runhelp(Context& cx) {
    if (!cx.host) return true;
    if (!cx.host->hasactiveform()) {
        cx.host->openform("website", {Value(helpIndexAddress())});
        return true;
    }
    // The id is read before any website form is closed, so it comes from the form that was active
    // at the call. A form without a numeric id opens nothing.
    std::optional<Value> id = cx.host->activeformproperty("helpcontextid");
    if (!id || !id->isNumber()) return true;
    if (cx.host->formopen("website")) cx.host->closeform("website");
    const int helpid = static_cast<int>(id->number());
    cx.host->openform("website", {Value(helpid != 0 ? helpArticleAddress(helpid) : helpIndexAddress())});
    return true;
}

void prochelp(Context& cx) {
    if (!cx.host) return;
    int topic = 0;
    if (cx.host->hasactiveform())
        if (auto id = cx.host->activeformproperty("helpcontextid"); id && id->isNumber())
            topic = static_cast<int>(id->number());
    cx.host->openform("helpfile", {Value(topic)});
}

void webbrowser(Context& cx, std::string_view address, bool maximised, double width, double height) {
    if (!cx.host || !webAddressAllowed(address)) return;
    // A browser form that is already open is left as it is, and the new address is not passed to
    // it.
    if (cx.host->formopen("webbrowser", true)) return;
    cx.host->openform("webbrowser", {Value(address), Value(maximised), Value(width), Value(height)});
}

bool browsewin(Context& cx) {
    if (!cx.host) return true;
    WindowSpec spec;
    // browsemouse asks for the mouse position by this same name, so the two must change together.
    spec.name = "browsewin";
    spec.rows = 25;
    spec.columns = 113.6;
    spec.fontName = "Arial";
    spec.fontSize = 9;
    spec.whiteBackground = true;
    spec.title = " ";
    spec.resizable = spec.movable = spec.closable = spec.zoomable = true;
    spec.minimisable = false;
    cx.host->definewindow(spec);
    return true;
}

// The caller keeps `mousesecs` between calls as the time of the last click inside the window. A
// click outside the cells, or in the last two columns, resets it to 0 so that it cannot be half of
// a double click.
void browsemouse(Context& cx, double& mousesecs) {
    if (!cx.host) return;
    std::optional<CellPosition> at = cx.host->mouseinwindow("browsewin");
    if (!at || at->row >= at->rows || at->column >= at->columns - 2) {
        mousesecs = 0;
        return;
    }
    const double now = secondsNow(cx);
    if (now - mousesecs < cx.host->doubleclickinterval()) cx.host->queuekeys("{ENTER}");
    mousesecs = now;
}

void clientbrowseenter(Context& cx) {
    if (!cx.host) return;
    // Without an open client table, or at its end, the current client number stays as it was. The
    // closing key is queued either way.
    if (runtime::WorkArea* client = cx.db.area("client"); client && !client->eof())
        cx.host->setClientno(client->get("clientno").text());
    cx.host->queuekeys("{CTRL+W}");
}

bool doubleclick(Context& cx, double firstclick) {
    if (!cx.host) return false;
    const double interval = cx.host->doubleclickinterval();
    cx.host->showmousepointer(false);
    bool clicked = false;
    // Polls until the interval counted from `firstclick` has passed. Other keys are read and
    // ignored, and the loop sleeps only when no key was waiting, which avoids spinning without
    // delaying waiting input.
    while (secondsNow(cx) - firstclick < interval) {
        int key = cx.host->inkey();
        if (key == kMouseClickKey) {
            clicked = true;
            break;
        }
        if (key == 0) cx.db.clock().sleepMs(10);
    }
    cx.host->showmousepointer(true);
    return clicked;
}

void setf12(Context& cx) {
    if (!cx.host) return;
    const std::string front = upper(cx.host->frontwindowname());
    // The name is upper-cased first and only its beginning is compared, so a window called
    // "client2" also matches. Those forms handle the key by their own method.
    if (startsWith(front, "CLIENT") || startsWith(front, "CONSULTA")) {
        cx.host->activeformmethod("setf12");
        return;
    }
    const std::string field = trim(cx.host->editingfield());
    if (field.empty()) return;
    // The button is found by name: the field "doctor" leads to the control "bdoctor". ENTER is
    // queued only if that control took the focus, otherwise it would go to the field being edited.
    if (cx.host->focuscontrol("b" + field)) cx.host->queuekeys("{ENTER}");
}

void filemenuoff(Context& cx) {
    if (!cx.host) return;
    for (const char* bar : {"mnew", "mdelete", "mbrowse", "msave", "mcancel", "msearch", "mprint", "mclose"})
        cx.host->setmenubarenabled("file", bar, false);
}

void mousepaste(Context& cx) {
    if (!cx.host) return;
    cx.host->queuekeys("{CTRL+V}");
    cx.host->clearmousehandler("left");
}

double pixel2cell(Context& cx, double pixels, int rowOrColumn) {
    // Rows use a fixed factor and need no host, so 30 pixels give about 2. Columns scale by the
    // main window: at 800 pixels and 100 cells, 80 pixels give 10.
    if (rowOrColumn == 1) return pixels * 0.06666666666;
    if (!cx.host) return 0;
    WindowMetrics m = cx.host->mainwindowmetrics();
    if (!(m.widthPixels > 0)) return 0;
    return pixels * m.widthCells / m.widthPixels;
}

void shutdown(Context& cx) {
    if (!cx.host) return;
    cx.host->endreads(true);
    cx.host->clearevents();
}

void nativemode(Context& cx, std::string_view xoldpath) {
    if (cx.host) cx.host->restoreruntimedefaults();
    // Emptied first, so the old path replaces the current one instead of adding to it. Commas
    // become semicolons and blank parts are dropped, so "a, b;;c" yields a, b and c. The database
    // part runs even without a host.
    cx.db.searchPath.clear();
    std::string path(xoldpath);
    for (char& c : path)
        if (c == ',') c = ';';
    for (const auto& folder : split(path, ';'))
        if (!blank(folder)) cx.db.searchPath.push_back(trim(folder));
    cx.db.traps.disarm();
    cx.db.traps.name.clear();
    cx.db.closeAll();
}

bool deskcut(Context&) { return true; }

}  // namespace zor
