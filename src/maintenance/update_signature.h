// The signature rule of the update folder: a program or package that waits
// in the data location's update folder is installed or offered only when
// its detached signature `<file>.sig` verifies under the installation's
// update key (Installation::updateKey, platform/signature.h). Without that
// setting nothing verifies. Erasing a copy needs no signature.
#pragma once

#include <optional>
#include <string>

#include "foundation/context.h"

namespace zor {

// The bytes of the file at `path` when its signature verifies under the
// installation's update key; nullopt when the file cannot be read, the key
// is not set or not valid, or the signature is missing or does not match.
// The caller installs exactly these bytes, so the file cannot change
// between the check and the copy.
std::optional<std::string> readSignedUpdateCopy(Context& cx, const std::string& path);

// True when the file at `path` is signed under the installation's update key.
bool updateCopySigned(Context& cx, const std::string& path);

// Erases an update copy and its signature file; true when the copy is gone.
bool eraseUpdateCopy(const std::string& path);

}  // namespace zor
