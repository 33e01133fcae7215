// Address labels on the fake printer list and renderer, and the PDF
// printer look-up.
#include "correspondence/labels.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/dataenv.h"
#include "runtime/workarea.h"
#include "runtime/files.h"
#include "support/dataset_fixture.h"
#include "support/fake_printers.h"
#include "support/fake_renderer.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Value;

const char* kNoPrinter = "You do not have a Label Printer set up. Use Tools->Options to select a dedicated Label Printer.";
// The message ends with the configured printer name, which the test appends for each case before
// comparing.
const char* kSelection =
    "A Problem occured whilst selecting your Label printer. Please check the label printer selection on the "
    "Tools->Options menu and try again.\r\rLabel Printer: ";
const char* kNoLayout =
    "There is no default Label Layout selected. Please check the default label layout to use on the Tools->Options menu.";
const char* kNotPrinted =
    "The Label could not be printed. Please check the label printer selection on the Tools->Options menu and try again.";

// Each test gets fake printers and a fake renderer, a settings file, one layout and one client in
// the work table. The tests then vary one of these at a time.
class LabelsTest : public test::DataSetTest {
protected:
    LabelsTest() {
        cx.host = &host;
        cx.printers = &printers;
        cx.renderer = &renderer;
        // The texts differ enough to show which one matched: "Brother" occurs only in the driver
        // of LW-Back and "Store" only in its location.
        printers.printers = {{"Office", "usb://HP/LaserJet", "HP LaserJet", "Front desk", "Reception"},
                             {"Labels", "usb://Dymo/450", "Dymo LabelWriter 450", "Address labels", "Reception"},
                             {"LW-Back", "socket://10.0.0.7", "Brother QL-700", "Back office labels", "Store room"}};
        printers.defaultName = "Office";
        cx.g.ginifile = ds->root + "zor.ini";
        writeIni("address.lbx");
        formats = cx.g.currentdatafolder + cx.g.currentdatabase + "formats/";
        runtime::makeFolders(formats);
        // One line of the layout reads a cursor field and the other a memory variable, so a
        // printed label shows that both were filled.
        std::ofstream(formats + "address.lbx") << "size 89 36\ntext 0 0 80 10 field fullname\ntext 0 12 80 20 var address\n";
        // An ASSERT cannot be used in a constructor because it returns from the function, so a
        // failed connection is only reported here.
        EXPECT_TRUE(dosqlconnect(cx, kLocalTablesConnection));
        loadClient("00001ABC123", "Ann Smith");
    }

    // Rewrites the whole settings file, leaving out the layout key when the name is empty. The
    // printer named in it matches no listed one: the label printer under test comes from
    // cx.g.glabelprint.
    void writeIni(const std::string& layout) {
        std::ofstream f(cx.g.ginifile);
        f << "[Printers]\r\nLabelPrinter=whatever\r\n";
        if (!layout.empty()) f << "LabelLayout=" << layout << "\r\n";
    }
    void loadClient(const std::string& clientno, const std::string& fullname) {
        opencursor(cx, "cclient");
        runtime::WorkArea& c = cx.db.selectedArea();
        // Emptying the table first leaves exactly one client in it, the one printlabel compares
        // with the number it was given.
        c.zap();
        c.append({{"clientno", Value(clientno)}, {"fullname", Value(fullname)}});
    }

    test::RecordingHost host;
    test::FakePrinters printers;
    test::FakeRenderer renderer;
    std::string formats;
};

// An exact printer name is tried as it stands. For a name with " (from " the part before it is
// looked up: "Brother (from PC-2) on Ne01:" becomes "Brother" and finds LW-Back by its driver. An
// empty part matches nothing, and case counts, so "labels" does not find Labels. Unattended runs
// fail with the same result but without a box.
TEST_F(LabelsTest, PrinterAndLayoutCases) {
    struct Case {
        const char* name;
        const char* labelPrinter;
        const char* layoutSetting;  // "" = no LabelLayout key; "other.lbx" names a missing file
        bool refuseJobs;
        bool noprompt;
        bool result;
        const char* message;   // the start of the box; "" = no box
        const char* printedOn; // "" = no job
    } cases[] = {
        {"listed printer", "Labels", "address.lbx", false, false, true, "", "Labels"},
        {"listed, unattended", "Labels", "address.lbx", false, true, true, "", "Labels"},
        {"no label printer", "", "address.lbx", false, false, false, kNoPrinter, ""},
        {"no label printer, unattended", "", "address.lbx", false, true, false, "", ""},
        {"(from name whose base is listed", "Labels (from RECEPTION-PC)", "address.lbx", false, false, true, "", "Labels"},
        {"(from name matched by a driver", "Brother (from PC-2) on Ne01:", "address.lbx", false, false, true, "", "LW-Back"},
        {"(from name matched by a location", "Store (from PC-2)", "address.lbx", false, false, true, "", "LW-Back"},
        {"(from matching is case-true", "labels (from PC)", "address.lbx", false, false, false, kSelection, ""},
        {"(from name with no match", "Zebra (from PC-2)", "address.lbx", false, false, false, kSelection, ""},
        {"(from name with an empty base", " (from PC-2)", "address.lbx", false, false, false, kSelection, ""},
        {"(from at the start", "(from PC-2)", "address.lbx", false, false, false, kSelection, ""},
        {"unlisted name", "Missing", "address.lbx", false, false, false, kSelection, ""},
        {"unlisted name, unattended", "Missing", "address.lbx", false, true, false, "", ""},
        {"no layout setting", "Labels", "", false, false, false, kNoLayout, ""},
        {"no layout setting, unattended", "Labels", "", false, true, false, "", ""},
        {"layout file missing", "Labels", "other.lbx", false, false, false, kNotPrinted, ""},
        {"printer refuses the job", "Labels", "address.lbx", true, false, false, kNotPrinted, ""},
        {"printer refuses, unattended", "Labels", "address.lbx", true, true, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes and jobs pile up in the fakes, so both are cleared for the counts below to belong
        // to this case alone.
        ui.boxes.clear();
        printers.jobs.clear();
        printers.refuseJobs = c.refuseJobs;
        cx.g.glabelprint = c.labelPrinter;
        writeIni(c.layoutSetting);
        // Starting each case from Office gives the later check its meaning: printlabel switches to
        // the label printer and has to switch back, even when it fails.
        ASSERT_TRUE(printers.setCurrent("Office"));  // the run's printer before the call

        EXPECT_EQ(printlabel(cx, "00001ABC123", c.noprompt), c.result);
        if (*c.message) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            std::string expected = c.message;
            if (expected == kSelection) expected += c.labelPrinter;
            EXPECT_EQ(ui.boxes[0].text, expected);
            EXPECT_EQ(ui.boxes[0].flags, 48);
        } else {
            EXPECT_TRUE(ui.boxes.empty());
        }
        if (*c.printedOn) {
            ASSERT_EQ(printers.jobs.size(), 1u);
            EXPECT_EQ(printers.jobs[0].printer, c.printedOn);
        } else {
            EXPECT_TRUE(printers.jobs.empty());
        }
        EXPECT_EQ(printers.current(), "Office");  // put back on every exit
        // Only the run's own printer may change. The system default is shared with other programs
        // and must stay as it was.
        EXPECT_EQ(printers.systemDefault(), "Office");
    }
}

TEST_F(LabelsTest, TheLabelRowTheLayoutAndTheValuesItReads) {
    cx.g.glabelprint = "Labels";
    // Called unattended, so a problem would show only in the result, which is why it is asserted
    // before the sheet is examined.
    ASSERT_TRUE(printlabel(cx, "00001ABC123", true));
    ASSERT_EQ(renderer.sheets.size(), 1u);
    const Sheet& sheet = renderer.sheets[0];
    ASSERT_EQ(sheet.pages.size(), 1u);
    ASSERT_EQ(sheet.pages[0].size(), 2u);
    EXPECT_EQ(sheet.pages[0][0].text, "Ann Smith");  // the cursor's field
    // The cursor `label` stays open and selected, with m.address and the client copy beside it.
    runtime::WorkArea& label = cx.db.selectedArea();
    EXPECT_EQ(label.alias(), "label");
    EXPECT_EQ(label.rowCount(), 1);
    // The label cursor has its own structure: a name field 50 wide and a memo for the address,
    // which can run over several lines.
    EXPECT_EQ(label.field("fullname")->width, 50);
    EXPECT_EQ(label.field("address")->type, 'M');
    // The address is held twice, in the variable and in the cursor's memo, and the two must agree
    // because a layout may read either one.
    EXPECT_EQ(sheet.pages[0][1].text, cx.db.vars.get("address").text());
    EXPECT_EQ(label.get("address").text(), cx.db.vars.get("address").text());
    EXPECT_EQ(cx.db.vars.get("clientno").text(), "00001ABC123");
    // A second label replaces the cursor with a fresh one.
    ASSERT_TRUE(printlabel(cx, "00001ABC123", true));
    EXPECT_EQ(cx.db.selectedArea().rowCount(), 1);
}

TEST_F(LabelsTest, AnotherClientInTheWorkTableIsMadeCurrentFirst) {
    cx.g.glabelprint = "Labels";
    // Stands in for the program's own client switch by loading the requested client into the work
    // table, where printlabel looks again afterwards.
    host.onSetcurrentclient = [&](const std::string& clientno) { loadClient(clientno, "Bob Jones"); };
    ASSERT_TRUE(printlabel(cx, "00002ABC123", true));
    ASSERT_EQ(host.count("setcurrentclient"), 1);
    EXPECT_EQ(host.callsOf("setcurrentclient")[0].args, (FormArgs{Value("00002ABC123"), Value(true)}));
    EXPECT_EQ(renderer.sheets.at(0).pages.at(0).at(0).text, "Bob Jones");
}

// The work table still holding someone else after setcurrentclient: no
// label with another patient's address.
TEST_F(LabelsTest, AClientThatCannotBeMadeCurrentGetsNoLabel) {
    cx.g.glabelprint = "Labels";
    // The number given is the start of the loaded 00001ABC123, so a prefix comparison would
    // wrongly accept it. No handler is set on the host, so the work table still holds Ann Smith
    // after the call and the label has to be refused.
    EXPECT_FALSE(printlabel(cx, "00001ABC12", false));  // a shorter number is another client
    EXPECT_EQ(host.count("setcurrentclient"), 1);
    EXPECT_EQ(ui.lastBox().text, "Please select a client first.");
    EXPECT_TRUE(printers.jobs.empty());
    EXPECT_TRUE(renderer.sheets.empty());

    ui.boxes.clear();
    // An empty number must not match the loaded client either; it gets the same refusal.
    EXPECT_FALSE(printlabel(cx, "", false));
    EXPECT_EQ(ui.lastBox().text, "Please select a client first.");
}

// The look-up compares the start of each printer's port, ignoring case, and returns the name of
// the last match or an empty string. Without a prefix it looks for CUPS-PDF ports. A given prefix
// replaces that default, so with "BULLZIP" even a cups-pdf:/ queue is not found.
TEST_F(LabelsTest, PdfPrinterLookUp) {
    struct Case {
        const char* name;
        std::vector<platform::PrinterInfo> list;
        std::optional<std::string> prefix;
        const char* expected;
    } cases[] = {
        {"no PDF queue", {{"Office", "usb://HP/1", "", "", ""}}, std::nullopt, ""},
        {"one CUPS-PDF queue", {{"Office", "usb://HP/1", "", "", ""}, {"PDF", "cups-pdf:/", "", "", ""}}, std::nullopt, "PDF"},
        {"two CUPS-PDF queues: the last wins",
         {{"PDF", "cups-pdf:/", "", "", ""}, {"Office", "usb://HP/1", "", "", ""}, {"PDF2", "CUPS-PDF:/two", "", "", ""}},
         std::nullopt, "PDF2"},
        {"a lower-case prefix matches case-blind", {{"Office", "USB://HP/1", "", "", ""}}, std::string("usb:"), "Office"},
        {"the port counts, not the name", {{"cups-pdf", "ipp://host/q", "", "", ""}}, std::nullopt, ""},
        {"BULLZIP never matches here", {{"PDF", "cups-pdf:/", "", "", ""}}, std::string("BULLZIP"), ""},
    };
    for (const Case& c : cases) {
        printers.printers = c.list;
        EXPECT_EQ(pdfprinterinstalled(cx, c.prefix), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zor
