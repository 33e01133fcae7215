// The folders and files of the data location (`currentdatafolder`, the
// folder that holds the data sets and the companion programs).
//
// The clinic's older installations spell some folders in more than one way
// (`update` and `Update`, `backup` and `Backup`); a Linux file system tells
// them apart, so a folder is found whatever its letter case. A folder that
// has to be made gets the spelling its caller gives.
#pragma once

#include <string>
#include <string_view>

namespace zor {

// `folder` with a trailing '/' (unchanged when it has one; "" stays "").
std::string withTrailingSlash(std::string_view folder);

// The folder `name` of `location`, with a trailing '/': the existing folder
// of that name whatever its letter case (the exact spelling first, else the
// first in name order), or `location` + `name` when none exists.
std::string dataFolderPath(const std::string& location, std::string_view name);

// As dataFolderPath, making the folder with `name`'s spelling when none
// exists. Answers "" when it cannot be made.
std::string makeDataFolder(const std::string& location, std::string_view name);

// True when a regular file (or a link to one) is at `path`.
bool regularFileAt(const std::string& path);

}  // namespace zor
