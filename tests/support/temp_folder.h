// A temporary folder for a test, made fresh and removed with everything in
// it when the object ends, and the whole-file read the tests compare with.
//
//   zor::test::TempFolder dir("zor-zipdoc");
//   std::ofstream(dir.path() / "a.txt") << "x";
//   EXPECT_EQ(zor::test::readFileBytes(dir.path() / "a.txt"), "x");
#pragma once

#include <filesystem>
#include <string>

namespace zor::test {

class TempFolder {
public:
    // A new folder "<system temp>/<prefix>-XXXXXX"; throws when it cannot be made.
    explicit TempFolder(const std::string& prefix = "zor-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's path as text with a trailing '/'.
    std::string withSlash() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string readFileBytes(const std::filesystem::path& file);

}  // namespace zor::test
