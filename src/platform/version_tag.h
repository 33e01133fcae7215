// The file-version tag of our programs.
//
// A Linux program file has no version resource, so each of our programs
// carries its file-version text as a tagged text in its read-only data:
// "ZORFILEVERSION=" followed by the version (the project's version, from the
// build) and a zero byte. The version reader (platform/file_version.h)
// finds it in the file. Include this header once, from the source file that
// holds the program's main(); the text is kept even though nothing reads it.
#pragma once

#ifndef ZOR_VERSION
#error "ZOR_VERSION must be defined by the build"
#endif

namespace zor::version_tag {

[[gnu::used]] static const char kFileVersionTag[] = "ZORFILEVERSION=" ZOR_VERSION;

}  // namespace zor::version_tag
