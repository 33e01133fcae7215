// zordemo: makes the demonstration data set under a data root.
//
//   zordemo DATA-ROOT [START-FOLDER]
//
// The start folder defaults to DATA-ROOT/kiosk. An existing demonstration
// data set is left alone. The kiosk's icon v.ico, copied into the start
// folder, is the one beside this program (the build puts assets/v.ico
// there). Prints the start folder to run the kiosk in.
#include <cstdio>
#include <filesystem>
#include <string>

#include "demodata/demodata.h"
#include "platform/version_tag.h"

namespace {

// v.ico in the folder of the running program.
std::string iconBesideProgram(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return (self.parent_path() / "v.ico").string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zordemo DATA-ROOT [START-FOLDER]\n");
        return 2;
    }
    zor::demo::DemoOptions options;
    options.dataRoot = argv[1];
    if (argc == 3) options.startFolder = argv[2];
    options.iconFile = iconBesideProgram(argv[0]);
    zor::Result<zor::demo::DemoDataSet> r = zor::demo::createDemoData(options);
    if (!r) {
        std::fprintf(stderr, "zordemo: %s\n", r.message().c_str());
        return 1;
    }
    if (r->existed)
        std::printf("The demonstration data set exists already under %s; left as it is.\n", options.dataRoot.c_str());
    else
        std::printf("Made the demonstration data set: %d clients, system id %s.\n", r->clients, r->systemId.c_str());
    std::printf("%s\n", r->startFolder.c_str());
    return 0;
}
