// zordemo: makes the demonstration data set under a data root.
//
//   zordemo DATA-ROOT [START-FOLDER]
//
// The start folder defaults to DATA-ROOT/kiosk. An existing demonstration
// data set is left alone. Prints the start folder to run the kiosk in.
#include <cstdio>
#include <string>

#include "checkin/demodata.h"
#include "platform/version_tag.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zordemo DATA-ROOT [START-FOLDER]\n");
        return 2;
    }
    zor::checkin::DemoOptions options;
    options.dataRoot = argv[1];
    if (argc == 3) options.startFolder = argv[2];
    zor::checkin::DemoResult r = zor::checkin::createDemoData(options);
    if (!r.ok) {
        std::fprintf(stderr, "zordemo: %s\n", r.error.c_str());
        return 1;
    }
    if (r.existed)
        std::printf("The demonstration data set exists already under %s; left as it is.\n", options.dataRoot.c_str());
    else
        std::printf("Made the demonstration data set: %d clients, system id %s.\n", r.clients, r.systemId.c_str());
    std::printf("%s\n", r.startFolder.c_str());
    return 0;
}
