// The runtime's errors: a typed error carrying the platform's error number
// and message, and the one place where SQLite and file-system failures
// become those numbers.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace zor::runtime {

// The platform's error numbers that the library's traps test.
namespace err {
constexpr int kFileNotFound = 1;          // "File does not exist."
constexpr int kFileInUse = 3;             // "File is in use."
constexpr int kVariableNotFound = 12;     // "Variable is not found."
constexpr int kAliasNotFound = 13;        // "Alias is not found."
constexpr int kNotATable = 15;            // "Not a table." (damaged data file)
constexpr int kIndexMismatch = 19;        // "Index does not match the table."
constexpr int kRecordNotInIndex = 20;     // "Record is not in index."
constexpr int kNoIndexOrder = 26;         // "Table has no index order set."
constexpr int kSyntax = 36;               // "Command contains unrecognized phrase/keyword."
constexpr int kNumericOverflow = 39;      // "Numeric overflow. Data was lost."
constexpr int kDiskFull = 56;             // "Not enough disk space."
constexpr int kMemoMissing = 41;          // "Memo file is missing or is invalid."
constexpr int kMemoBeyondRepair = 46;     // memo file that reopening cannot repair
constexpr int kEndOfFile = 5;             // "Record is out of range."
constexpr int kFileInUseByOther = 108;    // "File is in use by another user."
constexpr int kRecordInUse = 109;         // "Record is in use by another user."
constexpr int kReadOnly = 111;            // "Cannot update the cursor, since it is read-only."
constexpr int kCannotCreate = 1102;       // "Cannot create file." (also a lock file in a folder that cannot be written)
constexpr int kReadError = 1104;          // "Error reading file."
constexpr int kWriteError = 1105;         // "Error writing to file."
constexpr int kAccessDenied = 1705;       // "File access is denied." (a lock that cannot be had)
constexpr int kIndexFileMissing = 1707;   // "Structural index file is not found." (missing tag)
constexpr int kUserInterrupt = 2034;      // passed over without a message by the traps
constexpr int kTableCorrupted = 2091;     // "Table has become corrupted."
constexpr int kSqlError = 1526;           // any other failure of a statement
}  // namespace err

// The platform's message text for an error number (without detail).
std::string errorMessage(int number);

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, std::string message);
    int number() const { return number_; }
    // The message as error reports write it: the platform's text, then the
    // detail in parentheses, e.g. "File does not exist. (table 'client')"
    const std::string& message() const { return message_; }

private:
    int number_;
    std::string message_;
};

[[noreturn]] void raise(int number, std::string_view detail = {});

// Whether an error is the storage failing under a write or a read: a full
// disk (56) or an I/O error (1104, 1105). SQLite may have rolled the open
// transaction back after one, and trying the same write again at once is
// no cure.
bool isStorageFailure(int number);

// Maps an SQLite result code (with the connection's message) to the
// platform's error: missing table 1, locked 1705, corrupt 2091, not a
// database 15, a full disk 56, I/O 1104/1105, read-only 111, anything else
// 1526.
RuntimeError errorFromSqlite(int rc, sqlite3* db, std::string_view what = {});
int errorNumberFromSqlite(int rc, std::string_view sqliteMessage);

}  // namespace zor::runtime
