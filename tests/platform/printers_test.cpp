// The printer seam: the CUPS adapter's mapping of a destination's values and
// the run's current printer.
#include "platform/cups_printers.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include "support/fake_printers.h"

namespace zor::platform {
namespace {

// Checks how CUPS destinations become PrinterInfo entries and how the current printer is chosen.
// The first test builds its destinations in memory and needs no print server, the second asks the
// machine it runs on, and the third uses a fake with two printers.
TEST(CupsPrinters, ADestinationsValuesMapToTheEntry) {
    cups_dest_t* dests = nullptr;
    int n = cupsAddDest("PDF", nullptr, 0, &dests);
    n = cupsAddDest("Labels", "small", n, &dests);
    // Taken after both additions, because cupsAddDest may move the array and leave earlier
    // pointers into it dangling.
    cups_dest_t* pdf = cupsGetDest("PDF", nullptr, n, dests);
    ASSERT_NE(pdf, nullptr);
    // cupsAddOption returns the new count and may move the option array, so both fields of the
    // destination are updated together.
    pdf->num_options = cupsAddOption("device-uri", "cups-pdf:/", pdf->num_options, &pdf->options);
    pdf->num_options = cupsAddOption("printer-make-and-model", "Generic CUPS-PDF Printer (w/ options)",
                                     pdf->num_options, &pdf->options);
    pdf->num_options = cupsAddOption("printer-info", "Virtual PDF printer", pdf->num_options, &pdf->options);
    pdf->num_options = cupsAddOption("printer-location", "Reception", pdf->num_options, &pdf->options);
    EXPECT_EQ(printerFromDest(*pdf), (PrinterInfo{"PDF", "cups-pdf:/", "Generic CUPS-PDF Printer (w/ options)",
                                                  "Virtual PDF printer", "Reception"}));
    cups_dest_t* labels = cupsGetDest("Labels", "small", n, dests);
    ASSERT_NE(labels, nullptr);
    // An instance is joined to its printer's name with a slash, and options that are not set give
    // empty strings.
    EXPECT_EQ(printerFromDest(*labels), (PrinterInfo{"Labels/small", "", "", "", ""}));
    cupsFreeDests(n, dests);
}

TEST(CupsPrinters, ListingWithoutAServerAnswersWithoutRaising) {
    CupsPrinters printers;
    // Whatever this machine has (often nothing): the calls answer.
    std::vector<PrinterInfo> list = printers.installed();
    std::string def = printers.systemDefault();
    if (!def.empty()) {
        bool listed = false;
        for (const auto& p : list) listed = listed || p.name == def;
        EXPECT_TRUE(listed) << def;
    }
}

TEST(Printers, TheCurrentPrinterIsTheDefaultUntilTheRunSetsOne) {
    test::FakePrinters printers;
    printers.printers = {{"Office", "usb://HP/1", "", "", ""}, {"Labels", "usb://Dymo/450", "", "", ""}};
    printers.defaultName = "Office";
    EXPECT_EQ(printers.current(), "Office");
    EXPECT_TRUE(printers.setCurrent("Labels"));
    EXPECT_EQ(printers.current(), "Labels");
    EXPECT_EQ(printers.systemDefault(), "Office");  // the system's default is never changed

    Status s = printers.setCurrent("labels");  // names compare exactly
    EXPECT_FALSE(s);
    EXPECT_FALSE(printers.setCurrent(""));
    // The two refused names must leave the earlier choice standing, not fall back to the default,
    // Office.
    EXPECT_EQ(printers.current(), "Labels");
}

}  // namespace
}  // namespace zor::platform
