// A fake printer list for tests: the installed printers and the system's
// default are whatever the test sets, and every job sent is recorded (with
// the PDF's bytes, read when the job is sent). `refuseJobs` makes every job
// fail.
//
//   zor::test::FakePrinters printers;
//   printers.printers = {{"Labels", "usb://Dymo/LW450", "Dymo LabelWriter 450", "", "Desk"}};
//   printers.defaultName = "Office";
//   ... EXPECT_EQ(printers.jobs.at(0).printer, "Labels");
#pragma once

#include <string>
#include <vector>

#include "platform/printers.h"

namespace zor::test {

class FakePrinters : public platform::Printers {
public:
    struct Job {
        std::string printer;
        std::string title;
        std::string pdfPath;
        std::string pdf;  // the file's bytes when it was sent
    };

    std::vector<platform::PrinterInfo> printers;
    std::string defaultName;
    bool refuseJobs = false;
    std::vector<Job> jobs;

    std::vector<platform::PrinterInfo> installed() override { return printers; }
    std::string systemDefault() override { return defaultName; }
    Status printPdf(const std::string& printer, const std::string& pdfPath, const std::string& title) override;
};

}  // namespace zor::test
