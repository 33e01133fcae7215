// The temporary data set of the tests.
#include "support/dataset_fixture.h"

#include "foundation/datetime.h"

namespace zor::test {

// Sets up the data set in the order its parts need: files first, then the session on them, then
// the context that points to both the user interface and the zip controls. The same fixed moment
// serves the clock of the gtest fixture and the walk-in row, so times can be compared exactly.
runtime::DateTime fixtureStartTime() {
    // The time is in milliseconds since midnight: 34,200 seconds make 34,200,000.
    return runtime::DateTime{runtime::Date::fromYmd(2024, 3, 15), (9 * 3600 + 30 * 60) * 1000};
}

UpdateList walkInRow(const std::string& clientno, const std::string& clientname, bool newclient,
                     const std::string& eventid) {
    using runtime::Value;
    const runtime::Date date = fixtureStartTime().date;
    const std::string time = runtime::timeText(fixtureStartTime());
    return {
        {"diaryuser", Value("")},
        {"clientno", Value(clientno)},
        {"clientname", Value(clientname)},
        {"date", Value(date)},
        {"time", Value(time)},
        {"datetimlog", Value(static_cast<long long>(DT2MINS(date, time)))},
        {"arrived", Value(true)},
        {"tarrived", Value(time)},
        {"apttype", Value("W")},
        {"appttype", Value("Assessment")},
        {"newclient", Value(newclient)},
        {"eventid", Value(eventid)},
    };
}

TempDataSet::TempDataSet(runtime::Clock& clock)
    : folder_("zor-ds"), root(folder_.withSlash()), session(clock), cx(session) {
    paths.root = root;
    paths.set = "livedata/";
    schema::createDataSet(paths);
    session.connect(paths.dataFolder(), paths.tempFolder());
    cx.g.currentdatafolder = root;
    cx.g.currentdatabase = paths.set;
    cx.g.startfolder = root;
    cx.g.uinitials = "SERVER";
    cx.inst.systemId = kFixtureSystemId;
    cx.inst.key = kFixtureKey;
    // The context holds plain pointers to members of this object, so it must not be used after it.
    cx.ui = &ui;
    // Takes the key from the context, so it has to follow the line that sets it.
    zip = std::make_unique<ZipControls>(cx.inst.key);
    cx.zip = zip.get();
}

TempDataSet::~TempDataSet() { session.disconnect(); }

std::vector<std::string> TempDataSet::errorLogLines() const {
    std::vector<std::string> out;
    const std::string all = readFileBytes(root + "error.log");
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find("\r\n", pos);
        // A last line without a line end still counts: "a\r\nb" gives "a" and "b".
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

std::vector<std::string> TempDataSet::errorLogTexts() const {
    std::vector<std::string> out;
    for (const auto& l : errorLogLines()) {
        // The colons inside the time have no blank after them, so the first match is the one after
        // the user.
        auto p = l.find(": ");
        out.push_back(p == std::string::npos ? l : l.substr(p + 2));
    }
    return out;
}

}  // namespace zor::test
