// The audit trail: one row of the table `audit` per keyed change made
// through the data-access layer, per change a routine reports itself, and
// per free-text action or document event. The table is both the users'
// audit trail and the sync server's change journal; only these routines
// write it.
//
// A change travels in its row twice: in `fields` as readable lines
// ("name=value" and a CR each, see changedFieldsText) and in `details` as
// the whole record in element XML (see recordXml), packed and enciphered by
// zipencrypt with the installation's key (bytes, stored as a BLOB).
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/updatelist.h"
#include "runtime/status.h"
#include "runtime/structure.h"
#include "runtime/value.h"

namespace zor {

struct Context;

// One record as a statement wrote it: its fields and values, in field order.
struct AuditRecord {
    runtime::Structure fields;
    std::vector<runtime::Value> values;

    const runtime::Value* value(std::string_view field) const;  // nullptr when the record has no such field
};

// The changed-fields text of an updates list: per row "name=value" and a CR
// (character 13, also after the last line). Numbers with four decimals
// ("3.0000", "-12.5000"), dates as dd/mm/yyyy ("  /  /    " when empty),
// logicals YES/NO, text and memo trimmed of blanks at both ends.
std::string changedFieldsText(const UpdateList& xaupdates);

// One record as element XML without declaration, schema or line breaks:
// <table><field>value</field>...</table>, names in lower case. Text
// trimmed of trailing blanks, numbers with their field's decimals, dates
// yyyy-mm-dd, date-times yyyy-mm-ddThh:mm:ss, logicals true/false, binary
// memos in base64, empty dates as empty elements. &, <, > and CR and LF are
// written as entities, so the text never breaks. The text is always
// well-formed XML in UTF-8: control characters that XML forbids (NUL among
// them) are dropped, bytes that are not UTF-8 (and U+FFFE, U+FFFF) become
// U+FFFD, and a name that could not be an element's has its other
// characters as "_".
std::string recordXml(std::string_view table, const AuditRecord& record);

// The row of a change made through the data-access layer ("INSERT",
// "UPDATE", "DELETE") or of a free-text action ("ACTION", with the text in
// `xwhere` going to `details`). `record` is the written record (the new or
// changed row after the change, the deleted row); without it the client
// number comes from the table's open work area's current row, when there is
// one. An empty `xclientno` takes the record's `clientno` when the table has
// that field. INSERT and UPDATE write `fields` from the list; DELETE writes
// the final condition `xwhere` there. The insert into `audit` is written as
// writeAuditRow writes it (one retry after 0.5 s, a second failure one
// error.log line and no message). A failure while converting or packing the
// record reaches the caller's error handling (cx.db.traps) before anything
// is written. Answers success when the row was written or the action writes
// none, else the failure (its code the error number when it has one).
Status dosqlaudit(Context& cx, std::string_view xaction, std::string_view xclientno, std::string_view xtable,
                  const UpdateList& xaupdates, std::string_view xwhere, std::string_view xindexkey,
                  const AuditRecord* record = nullptr,
                  std::source_location where = std::source_location::current());

// The row of a change a routine made itself on the open table or cursor
// `xtable`, positioned on the record concerned: "INSERT", "UPDATE", "SEND",
// "DELETE" (details = the record's packed XML), "ACTION" (no details),
// "DOCUMENT", "LETTER", "TEMPLATE" (no details, no processed moment); any
// other action writes nothing. `fields` gets `xdetails`; `table` gets
// `xalias`, else `xtable` as passed. No trap and no retry of its own: every
// failure raises to the caller. The caller's selected work area is selected
// again afterwards. Answers true.
bool dosqlupdateaudit(Context& cx, std::string_view xaction, std::string_view xclientno, std::string_view xtable,
                      std::string_view xindexkey, std::string_view xdetails = {},
                      runtime::DateTime xprocessed = {}, std::string_view xalias = {});

// The pieces the data-access layer uses to write a change and its audit row
// in one transaction.
struct AuditRow {
    std::string clientno, table, action, indexkey;
    std::optional<std::string> details;  // packed bytes or free text; nullopt = not written
    bool detailsAreBytes = false;        // packed bytes (a BLOB) rather than text
    std::string fields;
    runtime::DateTime processed;
};

// Builds the row of a layer change (INSERT, UPDATE, DELETE): client number,
// changed-fields text or condition, and the packed record. Raises when the
// record cannot be converted or packed.
AuditRow buildChangeAuditRow(Context& cx, std::string_view xaction, std::string_view xclientno,
                             std::string_view xtable, const UpdateList& xaupdates, std::string_view xwhere,
                             std::string_view xindexkey, const AuditRecord& record);

// Inserts the row into `audit` (date, time and user now). A failed insert
// is tried once more after 0.5 s, and a second failure writes one error.log
// line ("Audit row not written ...") and answers the failure, its code the
// error number. Inside a transaction two failures are not tried again and
// get no log line, since the caller's change cannot stand with them: a
// failure after which SQLite rolled the transaction back (a retry would
// write the row alone, outside it) and a storage failure (a full disk, an
// I/O error: runtime::isStorageFailure). The caller must then give up its
// transaction.
Status writeAuditRow(Context& cx, const AuditRow& row);

}  // namespace zor
