// Small files for the maintenance tests: program files carrying a version
// tag, as our build makes them, and ones without.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_signer.h"

namespace zor::test {

// The tag's text, joined at run time so that the test program itself holds
// no whole tag.
inline std::string versionTag() { return std::string("ZORFILE") + "VERSION="; }

// Bytes of a program file whose version tag is `version` (no tag when
// `version` is empty), with `filler` bytes of other content around it.
inline std::string programBytes(const std::string& version, std::size_t filler = 3000) {
    std::string bytes(filler, '\x7f');
    bytes += "ELF-ish";
    if (!version.empty()) bytes += versionTag() + version + std::string(1, '\0');
    bytes += std::string(filler, 'x');
    return bytes;
}

// Writes a program file with that version tag; `signer` signs it when given.
inline void writeProgram(const std::filesystem::path& file, const std::string& version,
                         const TestSigner* signer = nullptr, std::size_t filler = 3000) {
    std::filesystem::create_directories(file.parent_path());
    writeFile(file, programBytes(version, filler));
    if (signer) signer->signFile(file);
}

}  // namespace zor::test
