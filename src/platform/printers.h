// The printer seam: the printers the system has installed, its default
// printer, the run's current printer, and printing a PDF file on a named
// printer. The system's printers are CUPS destinations (CupsPrinters,
// platform/cups_printers.h); tests use the recording fake of
// tests/support/fake_printers.h.
//
// The run's current printer is the system's default when the run starts and
// is changed for the run only: nothing here changes the system's default
// printer, which other programs share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/status.h"

namespace zor::platform {

// One installed printer as the system lists it.
struct PrinterInfo {
    std::string name;
    std::string port;      // the device URI ("cups-pdf:/", "usb://...", "socket://10.0.0.9")
    std::string driver;    // make and model
    std::string comment;   // the printer's description
    std::string location;

    bool operator==(const PrinterInfo&) const = default;
};

class Printers {
public:
    virtual ~Printers();

    // The installed printers in the system's order.
    virtual std::vector<PrinterInfo> installed() = 0;
    // The system's default printer; "" when it has none.
    virtual std::string systemDefault() = 0;
    // Sends a PDF file to a printer under a job title. Fails when the printer
    // is unknown, the file cannot be read or the job is refused.
    virtual Status printPdf(const std::string& printer, const std::string& pdfPath,
                            const std::string& title) = 0;

    // The run's current printer: the one last made current, else the
    // system's default.
    std::string current();
    // Makes an installed printer (name compared exactly) the run's current
    // one. Fails, leaving the current printer as it was, when no installed
    // printer has that name.
    Status setCurrent(const std::string& name);

    // The run's own choice (nullopt: none, the default counts), to be put
    // back with restoreChoice.
    std::optional<std::string> choice() const { return current_; }
    void restoreChoice(std::optional<std::string> choice) { current_ = std::move(choice); }

private:
    std::optional<std::string> current_;
};

}  // namespace zor::platform
