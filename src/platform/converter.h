// The document converter: a word-processor document turned into a PDF (or
// an old binary document into DOCX) by LibreOffice without a screen,
//
//   soffice -env:UserInstallation=file://<private>/profile --headless
//           --norestore --nolockcheck --convert-to pdf --outdir <private>/out <source>
//
// started with posix_spawn (the arguments as an argument vector, no shell)
// in a process group of its own, with a private user profile and output
// folder (made with mode 0700 and removed afterwards); the result is moved
// to its target only once the converter has finished, so a target never
// holds half a file. A converter still running at its time-out is ended
// (the whole process group) and the conversion fails.
//
// Tests use tests/support/fake_converter.h; one integration test runs the
// real LibreOffice.
#pragma once

#include <chrono>
#include <string>

#include "runtime/status.h"

namespace zor::platform {

// Why a conversion failed (Status::code()).
enum ConvertFailure : int {
    kConverterNotStarted = 1,  // the program could not be started
    kConverterTimedOut = 2,    // it was still running at its time-out and was ended
    kConverterNoOutput = 3,    // it finished without writing the result
    kConverterFileError = 4,   // the private folder or the move to the target failed
};

class Converter {
public:
    virtual ~Converter();
    // Converts `source` into `target` in the format `format` ("pdf", "docx").
    // Replaces an existing target only on success.
    virtual Status convert(const std::string& source, const std::string& target, const std::string& format) = 0;
};

class SofficeConverter : public Converter {
public:
    explicit SofficeConverter(std::string program = "soffice",
                              std::chrono::milliseconds timeout = std::chrono::seconds(120));
    Status convert(const std::string& source, const std::string& target, const std::string& format) override;

private:
    std::string program_;
    std::chrono::milliseconds timeout_;
};

}  // namespace zor::platform
