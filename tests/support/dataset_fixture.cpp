// The temporary data set of the tests.
#include "support/dataset_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zor::test {

runtime::DateTime fixtureStartTime() {
    return runtime::DateTime{runtime::Date::fromYmd(2024, 3, 15), (9 * 3600 + 30 * 60) * 1000};
}

namespace {

std::string makeTempRoot() {
    std::string templ = (std::filesystem::temp_directory_path() / "zor-ds-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a temporary folder");
    return templ + "/";
}

}  // namespace

TempDataSet::TempDataSet(runtime::Clock& clock) : root(makeTempRoot()), session(clock), cx(session) {
    paths.root = root;
    paths.set = "livedata/";
    runtime::createDataSet(paths);
    session.connect(paths.dataFolder(), paths.tempFolder());
    cx.g.currentdatafolder = root;
    cx.g.currentdatabase = paths.set;
    cx.g.startfolder = root;
    cx.g.uinitials = "SERVER";
    cx.inst.systemId = kFixtureSystemId;
    cx.inst.key = kFixtureKey;
    cx.ui = &ui;
    zip = std::make_unique<ZipControls>(cx.inst.key);
    cx.zip = zip.get();
}

TempDataSet::~TempDataSet() {
    session.disconnect();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

std::vector<std::string> TempDataSet::errorLogLines() const {
    std::ifstream in(root + "error.log", std::ios::binary);
    std::vector<std::string> out;
    if (!in) return out;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find("\r\n", pos);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

std::vector<std::string> TempDataSet::errorLogTexts() const {
    std::vector<std::string> out;
    for (const auto& l : errorLogLines()) {
        auto p = l.find(": ");
        out.push_back(p == std::string::npos ? l : l.substr(p + 2));
    }
    return out;
}

}  // namespace zor::test
