// Demonstration options for the tests that make a demonstration data set:
// a data root, the repository's kiosk icon, and fewer clients where the
// test needs no more.
#pragma once

#include <string>

#include "demodata/demodata.h"

namespace zor::demo::testing {

// The kiosk's icon file of the repository, as zordemo finds it beside itself.
inline const std::string kKioskIconFile = ZOR_SOURCE_DIR "/assets/v.ico";

inline DemoOptions demoOptions(const std::string& dataRoot, int clients = 300) {
    DemoOptions o;
    o.dataRoot = dataRoot;
    o.iconFile = kKioskIconFile;
    o.clients = clients;
    return o;
}

}  // namespace zor::demo::testing
