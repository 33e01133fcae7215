// The system's printers through CUPS (libcups2): its destinations in the
// order CUPS lists them, each destination's device URI as the port, its
// make and model as the driver, its info text as the comment and its
// location; the default destination; printing a file with cupsPrintFile2.
#pragma once

#include "platform/printers.h"

struct cups_dest_s;

namespace zor::platform {

class CupsPrinters : public Printers {
public:
    std::vector<PrinterInfo> installed() override;
    std::string systemDefault() override;
    Status printPdf(const std::string& printer, const std::string& pdfPath, const std::string& title) override;
};

// The printer entry of one CUPS destination (an instance "name/instance"
// keeps both parts in its name).
PrinterInfo printerFromDest(const cups_dest_s& dest);

}  // namespace zor::platform
