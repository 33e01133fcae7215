// The installation's settings, read at start-up from the installation
// settings file `installation.ini` in the data root (the folder that holds
// the data sets), or from the file named by the environment variable
// ZOR_INSTALLATION_FILE (see docs/architecture.md, "Installation settings").
//
// The file is a profile (INI) file, read by the profile reader of
// platform/profile.h (';' comments, names ignore case):
//
//     ; ZOR installation settings
//     [Installation]
//     SystemId=ABC123
//     Key=ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF
//     SupportMailbox=support@clinic.example
//     PlaceholderSystemId=000000
//     CustomFormUrl=https://forms.clinic.example
//     UpdateKey=<64 hex digits or base64>
//
// SystemId (six characters) and Key (32 capital letters A-Z) are required;
// SupportMailbox, PlaceholderSystemId (six characters when given),
// CustomFormUrl (the custom-form web service's base address, without a
// trailing "/") and UpdateKey (the raw 32-byte Ed25519 public key that signs
// the programs and packages of the update folder, see platform/signature.h)
// are optional; without UpdateKey no update copy verifies. A ';' starts a
// comment only at the start of a line.
//
// It holds the key, so it must be readable and writable by its owner only:
// the loader refuses a file that its group or others may read or write (a
// file others may write could be given another system id or key), and the
// writer makes it with mode 0600. The key is a secret: it is never logged, shown or written
// into a report, and no message of the loader quotes it.
#pragma once

#include <string>
#include <string_view>

#include "runtime/status.h"

namespace zor {

struct Installation {
    std::string systemId;             // six characters, `m.serialno1`: the prefix of every record id
    std::string key;                  // 32 capital letters: keys the decipher and the zip controls
    std::string supportMailbox;       // where the error log is mailed
    std::string placeholderSystemId;  // the system id of a new installation before registration
    std::string customFormUrl;        // base address of the custom-form web service ("" when none)
    std::string updateKey;            // Ed25519 public key of the update folder's signatures, as written; "" for none
    std::string smsGatewayUrl;        // the SMS gateway's posting service (https), "" when none
    std::string smsGatewayMailbox;    // the SMS gateway's e-mail address, "" when none
    std::string sendmailPath = "/usr/sbin/sendmail";  // the system's mail submission program
};

// Six printable characters other than blanks.
bool validSystemId(std::string_view id);
// Exactly 32 capital letters A-Z.
bool validInstallationKey(std::string_view key);

// Where the settings file lies: $ZOR_INSTALLATION_FILE when set and not
// empty, else `dataRoot` joined with "installation.ini".
std::string installationFilePath(const std::string& dataRoot);

// Reads and validates the settings file at `path`: the settings, or a
// failure saying why the file was refused (never the key's value). Refuses a
// missing or unreadable file, one that is not a regular file, one that its
// group or others may read or write, a missing or invalid system id or key,
// and an invalid placeholder system id.
Result<Installation> loadInstallation(const std::string& path);

// Writes `inst` to `path` (replacing the file whole) with mode 0600, after
// validating it as the loader does. Answers success when written, else a
// failure saying why not (with the errno of a failed system call as code).
Status writeInstallation(const std::string& path, const Installation& inst);

}  // namespace zor
