// The audit trail: the changed-fields text, the record's element XML, and
// the writers of `audit` rows.
#include "foundation/audit.h"

#include "foundation/context.h"
#include "foundation/errorlog.h"
#include "foundation/tables.h"
#include "foundation/zipdetails.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;
using runtime::ValueType;

using runtime::timeText;

namespace {

std::string trimBlanks(std::string_view s) { return ltrim(rtrim(s)); }

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Appends `s` as XML character data that any parser accepts: &, < and > as
// entities, CR and LF as character references (so the text never breaks),
// tab as it is; the other control characters, which XML cannot carry in any
// form (NUL padding from old files among them), are dropped; each byte that
// begins no well-formed UTF-8 character (Windows-1252 text), and U+FFFE and
// U+FFFF, become U+FFFD.
void appendEscaped(std::string& out, std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A length of 0 marks a malformed byte. Only that one byte is replaced and the scan
        // resumes at the next, so a stray 0xE9 followed by "t" costs one replacement character and
        // the "t" survives.
        std::size_t n = utf8CharLength(s, i);
        if (n == 0) {
            out += kReplacementCharacter;
            ++i;
            continue;
        }
        if (n == 1) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '\r': out += "&#13;"; break;
                case '\n': out += "&#10;"; break;
                case '\t': out += '\t'; break;
                default:
                    if (c >= 0x20) out += static_cast<char>(c);  // controls below 0x20 are dropped
            }
        } else {
            std::string_view ch = s.substr(i, n);
            // These two are well-formed UTF-8, so the length test lets them pass, but XML does not
            // allow them as characters.
            out += (ch == "\xEF\xBF\xBE" || ch == "\xEF\xBF\xBF") ? std::string_view(kReplacementCharacter) : ch;
        }
        i += n;
    }
}

// A table or field name as an XML element name: letters, digits, "_", "-"
// and "." as they are, anything else "_", and "_" first when it would not
// begin with a letter or "_". Catalogued names pass unchanged.
std::string elementName(std::string_view name) {
    // Works byte by byte, so a two-byte UTF-8 character turns into two underscores. "2nd visit"
    // becomes "_2nd_visit", and an empty name becomes "_", so there is an element name in every
    // case.
    std::string out;
    for (char c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
        out += keep ? c : '_';
    }
    if (out.empty() || !((out[0] >= 'a' && out[0] <= 'z') || (out[0] >= 'A' && out[0] <= 'Z') || out[0] == '_'))
        out.insert(out.begin(), '_');
    return out;
}

// Standard base64 with padding: three bytes make four letters, one left over makes two letters and
// "==", two make three letters and "=". "A" gives "QQ==" and "AB" gives "QUI=". Bytes are widened
// as unsigned so that values above 127 do not smear sign bits into the result.
std::string base64(std::string_view bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round to a huge number for input shorter
    // than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A field's value as the element XML writes it.
std::string xmlValue(const runtime::FieldDef& f, const Value& v) {
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
            return runtime::formatNumber(v.number(), f.type == 'I' ? 0 : f.type == 'Y' ? 4 : f.decimals);
        case 'L':
            return v.logical() ? "true" : "false";
        case 'D':
            return runtime::toStorageText(v.date());
        case 'T': {
            runtime::DateTime t = v.dateTime();
            // An empty date-time gives an empty element instead of a lone "T" between two empty
            // parts.
            if (t.empty()) return {};
            return runtime::toStorageText(t.date) + "T" + timeText(t);
        }
        case 'G':
        case 'W':
            // Raw bytes cannot stand in XML, and escaping would drop or replace some of them, so
            // they are encoded. A memo field is decided by its value below, as the type M alone
            // does not tell text from bytes.
            return base64(v.text());
        case 'M':
            return v.isBinary() ? base64(v.text()) : v.text();
        default:
            // Removes the padding at the end of character fields; leading blanks are part of the
            // value and stay.
            return rtrim(v.text());
    }
}

// The open work area of a table, as the record concerned when the caller
// passes none.
AuditRecord currentRecord(Context& cx, std::string_view table) {
    // If the table has no open work area the record stays empty. The callers cope with that: the
    // XML then has the table's element with nothing in it, and the client number falls back to
    // empty.
    AuditRecord r;
    if (runtime::WorkArea* wa = cx.db.area(lower(trim(table)))) {
        r.fields = wa->fields();
        r.values = wa->row();
    }
    return r;
}

// The caller's client number wins and is passed on as given; a blank one is replaced by the
// record's `clientno`, and a record without that field gives an empty number.
std::string clientnoOf(std::string_view xclientno, const AuditRecord& record) {
    if (!blank(xclientno)) return std::string(xclientno);
    if (const Value* v = record.value("clientno")) return rtrim(v->text());
    return {};
}

// The insert of one row into `audit`; raises on failure. The table is
// closed afterwards, also when it was open before.
void insertAuditRow(Context& cx, const AuditRow& row) {
    // The clock is read once so that the date and time columns describe the same moment, even
    // around midnight.
    runtime::DateTime now = cx.db.clock().now();
    // Closing from a destructor also covers an insert that raises. It is set up before the table
    // is opened, so no way out of the function skips it.
    struct Closer {
        Context& cx;
        ~Closer() { closedbf(cx, "audit"); }
    } closer{cx};
    runtime::WorkArea& wa = cx.db.area("audit") ? *cx.db.area("audit") : cx.db.use("audit");
    // Fits a text to the column's type and width before it is bound; a name the work area does not
    // know is bound unchanged.
    auto text = [&](const char* field, const std::string& v) {
        const runtime::FieldDef* f = wa.field(field);
        return f ? runtime::coerceForField(Value(v), f->type, f->width, f->decimals) : Value(v);
    };
    runtime::Params p = {
        {"clientno", text("clientno", row.clientno)},
        {"tbl", text("table", row.table)},
        {"action", text("action", row.action)},
        {"date", Value(now.date)},
        {"time", Value(timeText(now))},
        {"user", text("user", cx.g.uinitials)},
        {"indexkey", text("indexkey", row.indexkey)},
        {"fields", Value::memo(row.fields)},
        {"processed", Value(row.processed)},
    };
    // The column and value lists must stay in step. "table" is an SQL keyword, hence the quotes
    // and the differently named parameter.
    std::string cols = "clientno, \"table\", action, date, time, user, indexkey, fields, processed";
    std::string vals = ":clientno, :tbl, :action, :date, :time, :user, :indexkey, :fields, :processed";
    // Without details the column is left out altogether and takes its default, which differs from
    // storing an empty text. The flag decides between binding bytes and binding memo text.
    if (row.details) {
        cols += ", details";
        vals += ", :details";
        p.emplace_back("details", row.detailsAreBytes ? Value::binary(*row.details) : Value::memo(*row.details));
    }
    cx.db.execute("INSERT INTO " + wa.qualifiedName() + " (" + cols + ") VALUES (" + vals + ")", p);
}

}  // namespace

// Names are compared without regard to case. The answer points into this record's own values, so
// it is valid only while the record lives and they are not changed; null means there is no such
// field. The double bound covers lists of unequal length.
const Value* AuditRecord::value(std::string_view field) const {
    for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i)
        if (iequals(fields[i].name, field)) return &values[i];
    return nullptr;
}

// Each entry ends in a CR, the last one included, and an empty list gives an empty text. A logical
// `active` that is true is written as "active=YES". Entries keep the order of the list, and text
// values lose their outer blanks.
std::string changedFieldsText(const UpdateList& xaupdates) {
    std::string out;
    for (const auto& [name, v] : xaupdates) {
        out += name;
        out += '=';
        switch (v.type()) {
            case ValueType::Number:
                out += trimBlanks(runtime::formatNumber(v.number(), 20, 4));
                break;
            case ValueType::Date:
                out += runtime::toBritish(v.date());
                break;
            case ValueType::Logical:
                out += v.logical() ? "YES" : "NO";
                break;
            default:
                out += trimBlanks(v.text());
        }
        out += '\r';
    }
    return out;
}

// Names are lowercased before they are made into element names, so the caller's spelling of the
// table has no effect on the result. Values go through xmlValue first and are escaped afterwards,
// which leaves base64 unchanged.
std::string recordXml(std::string_view table, const AuditRecord& record) {
    std::string t = elementName(lower(trim(table)));
    std::string out = "<" + t + ">";
    for (std::size_t i = 0; i < record.fields.size() && i < record.values.size(); ++i) {
        const std::string name = elementName(lower(record.fields[i].name));
        out += "<" + name + ">";
        appendEscaped(out, xmlValue(record.fields[i], record.values[i]));
        out += "</" + name + ">";
    }
    out += "</" + t + ">";
    return out;
}

// Builds the row without writing it. For DELETE the `fields` column holds the condition in
// `xwhere`, as there are no changed values to list; for other actions it holds the changes and
// `xwhere` is not used.
AuditRow buildChangeAuditRow(Context& cx, std::string_view xaction, std::string_view xclientno,
                             std::string_view xtable, const UpdateList& xaupdates, std::string_view xwhere,
                             std::string_view xindexkey, const AuditRecord& record) {
    AuditRow row;
    row.action = upper(trim(xaction));
    row.table = upper(trim(xtable));
    row.clientno = clientnoOf(xclientno, record);
    row.indexkey = std::string(xindexkey);
    row.fields = row.action == "DELETE" ? std::string(xwhere) : changedFieldsText(xaupdates);
    row.details = zipencrypt(cx, recordXml(xtable, record));
    row.detailsAreBytes = true;
    return row;
}

// Tries the insert, waits half a second and tries once more. The caller learns of a failure
// through the status, and the number in it tells the cause of the last attempt.
Status writeAuditRow(Context& cx, const AuditRow& row) {
    auto open = [&] { return cx.db.connected() && cx.db.conn().inTransaction(); };
    auto rollbackCount = [&] { return cx.db.connected() ? cx.db.conn().rollbackCount() : 0; };
    // Both values must be taken before the first attempt, as the baseline for spotting a lost
    // transaction. The count also reveals a rollback after which another transaction is open,
    // which the open test alone would miss.
    const bool inTransaction = open();
    const uint64_t rollbacks = rollbackCount();
    // SQLite rolled the caller's transaction back under the failed insert.
    auto transactionLost = [&] { return inTransaction && (!open() || rollbackCount() != rollbacks); };
    auto lastNumber = [&] { return cx.db.lastError() ? cx.db.lastError()->number() : runtime::err::kSqlError; };
    auto failure = [&](int number) {
        return Status::failure("Audit row not written (error #" + std::to_string(number) + "): " + row.action + " " +
                                   row.table + " " + row.indexkey,
                               number);
    };

    if (cx.db.tryStep([&] { insertAuditRow(cx, row); })) return Status::success();
    int number = lastNumber();
    // Reads `number` by reference, so it judges the latest error each time it is called. When the
    // caller's transaction is gone, a second insert would be committed by itself and record a
    // change that was undone, so there must be no retry.
    auto endsTheChange = [&] { return transactionLost() || (inTransaction && runtime::isStorageFailure(number)); };
    if (endsTheChange()) return failure(number);
    // Gives a passing obstacle, such as a lock held by another connection, time to clear. The
    // caller waits too, with its transaction still open.
    cx.db.clock().sleepMs(500);
    if (cx.db.tryStep([&] { insertAuditRow(cx, row); })) return Status::success();
    number = lastNumber();
    if (endsTheChange()) return failure(number);
    // The error log is written only here, after two failures that leave the caller's change
    // standing; the earlier returns hand the failure back without logging it.
    Status s = failure(number);
    UpdateErrorLog(cx, s.message());
    return s;
}

// What `xwhere` means depends on the action: for DELETE it is the condition stored in `fields`,
// for ACTION it is the text stored in `details`, and for INSERT and UPDATE it is ignored.
Status dosqlaudit(Context& cx, std::string_view xaction, std::string_view xclientno, std::string_view xtable,
                        const UpdateList& xaupdates, std::string_view xwhere, std::string_view xindexkey,
                        const AuditRecord* record, std::source_location where) {
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLAUDIT");
    std::string action = upper(trim(xaction));
    // Declared outside the test because `record` may point to it until the function returns.
    AuditRecord current;
    if (!record) {
        current = currentRecord(cx, xtable);
        record = &current;
    }
    if (action == "INSERT" || action == "UPDATE" || action == "DELETE") {
        AuditRow row;
        // Set as the last step inside the guarded block, so an error while building leaves it
        // false and no half-filled row is written.
        bool built = false;
        cx.db.guard(where, [&] {
            row = buildChangeAuditRow(cx, action, xclientno, xtable, xaupdates, xwhere, xindexkey, *record);
            built = true;
        });
        if (!built) return Status::failure("Audit row not built: " + action + " " + upper(trim(xtable)));
        return writeAuditRow(cx, row);
    }
    if (action == "ACTION") {
        AuditRow row;
        row.action = action;
        row.table = upper(trim(xtable));
        row.clientno = clientnoOf(xclientno, *record);
        row.indexkey = std::string(xindexkey);
        row.details = std::string(xwhere);
        return writeAuditRow(cx, row);
    }
    return Status::success();  // no row for another action
}

// Unlike dosqlaudit it inserts directly, with no retry and no status: a failed insert raises to
// the caller. True is also the answer for an unknown action, so it does not prove that a row was
// written.
bool dosqlupdateaudit(Context& cx, std::string_view xaction, std::string_view xclientno, std::string_view xtable,
                      std::string_view xindexkey, std::string_view xdetails, runtime::DateTime xprocessed,
                      std::string_view xalias) {
    runtime::ProcFrame frame(cx.db, "DOSQLUPDATEAUDIT");
    runtime::SelectedAreaGuard reselect(cx.db);

    std::string action = upper(trim(xaction));
    bool withDetails = action == "INSERT" || action == "UPDATE" || action == "SEND" || action == "DELETE";
    bool plain = action == "ACTION";
    bool document = action == "DOCUMENT" || action == "LETTER" || action == "TEMPLATE";
    if (!withDetails && !plain && !document) return true;

    // The table must be open here, since its current row supplies the client number and the XML;
    // dosqlaudit would carry on with an empty record instead.
    runtime::WorkArea* wa = cx.db.area(lower(trim(xtable)));
    if (!wa) runtime::raise(runtime::err::kAliasNotFound, "alias '" + lower(trim(xtable)) + "'");
    AuditRecord record{wa->fields(), wa->row()};

    AuditRow row;
    row.action = action;
    // The alias replaces only the table name stored in the row. The record and the XML element
    // still come from `xtable`.
    row.table = blank(xalias) ? std::string(xtable) : std::string(xalias);
    row.clientno = clientnoOf(xclientno, record);
    row.indexkey = std::string(xindexkey);
    row.fields = std::string(xdetails);
    // Document actions keep the row's initial `processed` value, and the one passed in is ignored.
    // They store no XML either, so `xdetails` in the `fields` column is their only description.
    if (!document) row.processed = xprocessed;
    if (withDetails) {
        row.details = zipencrypt(cx, recordXml(upper(trim(xtable)), record));
        row.detailsAreBytes = true;
    }
    insertAuditRow(cx, row);
    return true;
}

}  // namespace zor
