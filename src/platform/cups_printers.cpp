/*
 * Lists the printers CUPS knows and sends PDF files to them. Each listing or default lookup
 * fetches the destinations afresh and copies what it needs into PrinterInfo strings before the
 * CUPS array is freed. The names given out are the ones printPdf takes back, so both sides must
 * agree on the "queue/instance" form.
 */
#include "platform/cups_printers.h"

#include <cups/cups.h>

namespace zor::platform {

namespace {

std::string option(const cups_dest_t& dest, const char* name) {
    // CUPS returns null for an option the destination lacks; that becomes an empty text.
    const char* v = cupsGetOption(name, dest.num_options, dest.options);
    return v ? std::string(v) : std::string();
}

// The destinations, freed when the list ends.
class DestList {
public:
    DestList() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
    ~DestList() { cupsFreeDests(count_, dests_); }
    // The array has one owner, since a copied list would free it twice.
    DestList(const DestList&) = delete;
    DestList& operator=(const DestList&) = delete;
    int count() const { return count_; }
    const cups_dest_t& operator[](int i) const { return dests_[i]; }

private:
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

}  // namespace

PrinterInfo printerFromDest(const cups_dest_s& dest) {
    PrinterInfo p;
    p.name = dest.name ? dest.name : "";
    // A queue "office" with the instance "draft" becomes "office/draft", which printPdf splits at
    // the slash.
    if (dest.instance) p.name += std::string("/") + dest.instance;
    p.port = option(dest, "device-uri");
    p.driver = option(dest, "printer-make-and-model");
    p.comment = option(dest, "printer-info");
    p.location = option(dest, "printer-location");
    return p;
}

std::vector<PrinterInfo> CupsPrinters::installed() {
    DestList list;
    std::vector<PrinterInfo> out;
    out.reserve(static_cast<std::size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i) out.push_back(printerFromDest(list[i]));
    return out;
}

std::string CupsPrinters::systemDefault() {
    DestList list;
    for (int i = 0; i < list.count(); ++i) {
        if (list[i].is_default) return printerFromDest(list[i]).name;
    }
    return "";
}

Status CupsPrinters::printPdf(const std::string& printer, const std::string& pdfPath, const std::string& title) {
    cups_option_t* options = nullptr;
    // cupsAddOption allocates the array and returns its new length; both are needed again to free
    // it.
    int n = cupsAddOption("document-format", "application/pdf", 0, &options);
    std::string queue = printer;
    std::string instance;
    if (std::size_t slash = queue.find('/'); slash != std::string::npos) {
        instance = queue.substr(slash + 1);
        queue.resize(slash);
    }
    (void)instance;  // an instance prints on its queue; its options are the queue's defaults here
    int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), pdfPath.c_str(), title.c_str(), n, options);
    cupsFreeOptions(n, options);
    // Job number 0 means CUPS did not accept the job. Success means it was queued, not that it has
    // been printed.
    if (job == 0) {
        return Status::failure("The print job for \"" + printer + "\" was refused: " + cupsLastErrorString());
    }
    return Status::success();
}

}  // namespace zor::platform
