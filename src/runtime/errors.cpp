/*
 * Gives failures one form, a platform error number with its message text. Runtime code throws
 * through raise, while SQLite failures pass through errorFromSqlite, which picks the number from
 * the result code and, for the general error code, from the wording of SQLite's message. Both
 * build the text as errorMessage's sentence followed by the detail in parentheses.
 */
#include "runtime/errors.h"

#include <sqlite3.h>

#include "runtime/text.h"

namespace zor::runtime {

std::string errorMessage(int number) {
    switch (number) {
        case err::kFileNotFound: return "File does not exist.";
        case err::kFileInUse: return "File is in use.";
        case err::kEndOfFile: return "Record is out of range.";
        case err::kVariableNotFound: return "Variable is not found.";
        case err::kAliasNotFound: return "Alias is not found.";
        case err::kNotATable: return "Not a table.";
        case err::kIndexMismatch: return "Index does not match the table. Delete the index file and re-create the index.";
        case err::kRecordNotInIndex: return "Record is not in index.";
        case err::kNoIndexOrder: return "Table has no index order set.";
        case err::kSyntax: return "Command contains unrecognized phrase/keyword.";
        case err::kNumericOverflow: return "Numeric overflow. Data was lost.";
        case err::kDiskFull: return "Not enough disk space.";
        case err::kMemoMissing: return "Memo file is missing or is invalid.";
        case err::kMemoBeyondRepair: return "Memo file is damaged beyond repair.";
        case err::kFileInUseByOther: return "File is in use by another user.";
        case err::kRecordInUse: return "Record is in use by another user.";
        case err::kReadOnly: return "Cannot update the cursor, since it is read-only.";
        case err::kCannotCreate: return "Cannot create file.";
        case err::kReadError: return "Error reading file.";
        case err::kWriteError: return "Error writing to file.";
        case err::kAccessDenied: return "File access is denied.";
        case err::kIndexFileMissing: return "Structural index file is not found.";
        case err::kUserInterrupt: return "Operation was interrupted.";
        case err::kTableCorrupted: return "Table has become corrupted. The table will need to be repaired before using again.";
        case err::kSqlError: return "Statement failed.";
        default: return "Unknown error.";
    }
}

// The base class is initialised first and copies the text, so moving it into message_ afterwards
// is sound. The other order would leave what() without its text.
RuntimeError::RuntimeError(int number, std::string message)
    : std::runtime_error(message), number_(number), message_(std::move(message)) {}

// Raising 13 with "client" gives "Alias is not found. (client)"; without a detail the parentheses
// are left out.
void raise(int number, std::string_view detail) {
    std::string msg = errorMessage(number);
    if (!detail.empty()) msg += " (" + std::string(detail) + ")";
    throw RuntimeError(number, msg);
}

// These are the numbers that SQLITE_FULL and SQLITE_IOERR map to below, so a change to that
// mapping must be matched here.
bool isStorageFailure(int number) {
    return number == err::kDiskFull || number == err::kReadError || number == err::kWriteError;
}

int errorNumberFromSqlite(int rc, std::string_view m) {
    // The low byte is the primary code; extended codes add detail above it. SQLITE_IOERR_READ is
    // 266, and 266 & 0xff is 10, SQLITE_IOERR.
    switch (rc & 0xff) {
        case SQLITE_ERROR:
            // SQLITE_ERROR covers many different faults, so only the message tells them apart.
            // Wording that matches none of these tests falls through to 1526.
            if (m.find("no such table") != std::string_view::npos) return err::kFileNotFound;
            if (m.find("no such column") != std::string_view::npos) return err::kSyntax;
            if (m.find("syntax error") != std::string_view::npos) return err::kSyntax;
            if (m.find("no such index") != std::string_view::npos) return err::kIndexFileMissing;
            return err::kSqlError;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return err::kAccessDenied;
        case SQLITE_CORRUPT: return err::kTableCorrupted;
        case SQLITE_NOTADB: return err::kNotATable;
        case SQLITE_IOERR:
            // The read case shows only in the extended code. A plain SQLITE_IOERR counts as a
            // write error.
            if ((rc & 0xffff) == SQLITE_IOERR_READ || (rc & 0xffff) == SQLITE_IOERR_SHORT_READ) return err::kReadError;
            return err::kWriteError;
        case SQLITE_FULL: return err::kDiskFull;
        case SQLITE_CANTOPEN: return err::kFileNotFound;
        case SQLITE_READONLY: return err::kReadOnly;
        case SQLITE_PERM: return err::kAccessDenied;
        // Refused by the session's authorizer: a statement naming a closed
        // cursor, whose emptied table the session keeps hidden.
        case SQLITE_AUTH: return err::kFileNotFound;
        case SQLITE_TOOBIG: return err::kNumericOverflow;
        // Constraint failures, among others, end here as 1526.
        default: return err::kSqlError;
    }
}

RuntimeError errorFromSqlite(int rc, sqlite3* db, std::string_view what) {
    // The connection's message belongs to its latest failed call, so this must run before anything
    // else uses db. Without a connection only the general text for the code is available.
    std::string m = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int number = errorNumberFromSqlite(rc, m);
    std::string msg = errorMessage(number);
    std::string detail = m;
    // With what as "select" and a missing table client, the result is number 1 and "File does not
    // exist. (select: no such table: client)".
    if (!what.empty()) detail = std::string(what) + ": " + m;
    msg += " (" + detail + ")";
    return RuntimeError(number, msg);
}

}  // namespace zor::runtime
