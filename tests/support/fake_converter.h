// A fake document converter for tests: records every call and, by
// `behaviour`, writes `output` into the target, finishes without writing
// anything, or fails as a converter that cannot start or timed out.
#pragma once

#include <string>
#include <vector>

#include "platform/converter.h"

namespace zor::test {

class FakeConverter : public platform::Converter {
public:
    enum class Behaviour { Write, WriteNothing, NotStarted, TimedOut };
    struct Call {
        std::string source, target, format;
    };

    Behaviour behaviour = Behaviour::Write;
    std::string output = "%PDF-1.4\n% fake\n";
    std::vector<Call> calls;

    Status convert(const std::string& source, const std::string& target, const std::string& format) override;
};

}  // namespace zor::test
