// A temporary data set for tests: a fresh data root in a temporary folder
// with one new data set ("livedata"), a connected Session on a fake clock,
// and a Context wired to a scripted user interface and to zip controls
// keyed with a test key. Everything is removed when the fixture ends.
//
//   class MyTest : public zor::test::DataSetTest {};
//   TEST_F(MyTest, Something) {
//       dosqlinsert(cx, "client", {{"surname", Value("O'Brien")}}, "clientno", "00001ABC123");
//       EXPECT_EQ(errorLogLines().size(), 0u);
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/zipdetails.h"
#include "runtime/clock.h"
#include "schema/dataset.h"
#include "runtime/session.h"
#include "support/scripted_ui.h"
#include "support/temp_folder.h"

namespace zor::test {

// The fixture's fixed moment: 15/03/2024 09:30:00.
runtime::DateTime fixtureStartTime();
// The installation key and system id the fixture's context carries.
inline constexpr const char* kFixtureKey = "QWERTYUIOPASDFGHJKLZXCVBNMQWERTY";

// The stored form of a secret under `key` (the clinic program's setup
// forms' side of DENCRYPT): each byte plus the key's letter, modulo 256.
inline std::string encipher(std::string_view plain, std::string_view key = kFixtureKey) {
    std::string out(plain);
    for (std::size_t i = 0; i < plain.size(); ++i)
        out[i] = static_cast<char>(
            (static_cast<unsigned char>(plain[i]) + static_cast<unsigned char>(key[i % key.size()])) % 256);
    return out;
}
inline constexpr const char* kFixtureSystemId = "ABC123";

// The data set itself, usable outside a gtest fixture (benchmarks, child
// processes). `clock` must outlive it.
class TempDataSet {
public:
    explicit TempDataSet(runtime::Clock& clock);
    ~TempDataSet();
    TempDataSet(const TempDataSet&) = delete;
    TempDataSet& operator=(const TempDataSet&) = delete;

private:
    TempFolder folder_;            // removed last, after the session has closed

public:
    std::string root;              // the data root, with a trailing '/'
    runtime::DataSetPaths paths;   // root + "livedata/"
    runtime::Session session;
    Context cx;
    ScriptedUi ui;
    std::unique_ptr<ZipControls> zip;

    // The lines of error.log in the start folder (the data root), without
    // their line ends; empty when there is no log.
    std::vector<std::string> errorLogLines() const;
    // The text after "<date> <time>. <user>: " of each error.log line.
    std::vector<std::string> errorLogTexts() const;
};

// The kiosk's walk-in arrival row as its twelve-row updates list, at the
// fixture's moment (15/03/2024 09:30:00), `datetimlog` being DT2MINS of its
// date and time, as the kiosk writes it.
UpdateList walkInRow(const std::string& clientno, const std::string& clientname, bool newclient,
                     const std::string& eventid);

class DataSetTest : public ::testing::Test {
protected:
    DataSetTest() : clock(fixtureStartTime()), ds(std::make_unique<TempDataSet>(clock)), cx(ds->cx), ui(ds->ui) {}

    std::vector<std::string> errorLogLines() const { return ds->errorLogLines(); }
    std::vector<std::string> errorLogTexts() const { return ds->errorLogTexts(); }

    runtime::FakeClock clock;
    std::unique_ptr<TempDataSet> ds;
    Context& cx;
    ScriptedUi& ui;
};

}  // namespace zor::test
