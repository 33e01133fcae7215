/*
 * Acts out one of four outcomes of a conversion without starting a program, each failure carrying
 * the platform code that tells it from the others.
 */
#include "support/fake_converter.h"

#include <fstream>

namespace zor::test {

Status FakeConverter::convert(const std::string& source, const std::string& target, const std::string& format) {
    // Recorded before the outcome is chosen, so failed attempts count too.
    calls.push_back({source, target, format});
    switch (behaviour) {
        case Behaviour::Write: {
            std::ofstream f(target, std::ios::binary | std::ios::trunc);
            f << output;
            // A target that cannot be opened leaves the stream failed.
            return f ? Status::success() : Status::failure("cannot write " + target, platform::kConverterFileError);
        }
        case Behaviour::WriteNothing:
            return Status::failure("no output", platform::kConverterNoOutput);
        case Behaviour::NotStarted:
            return Status::failure("not started", platform::kConverterNotStarted);
        case Behaviour::TimedOut:
            return Status::failure("timed out", platform::kConverterTimedOut);
    }
    return Status::success();
}

}  // namespace zor::test
