// Table routines: xml2dbf, the delimited export, tablelookup and the
// file-attribute setters (see tableutils.h).
#include "foundation/tableutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/errtraps.h"
#include "foundation/msgbox.h"
#include "runtime/date.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace {

using runtime::FieldDef;
using runtime::Value;
using runtime::WorkArea;

// Moves data between work areas and text, looks single values up, and sets file write permission.
// xml2dbf picks one element per field and appends a record; both delimited exports share
// exportTable, which formats each field and sends the lines through ExportFile. tablelookup either
// searches a table under a private alias or runs a query into a memory variable, and restores the
// caller's selected area when it returns. Lookup failures come back as texts in the result, while
// the exports show a box and answer false.
bool isNumericType(char t) { return t == 'N' || t == 'F' || t == 'I' || t == 'Y'; }

// The text between the first "<name>" and the first "</name>" after it;
// nullopt when either tag is missing.
std::optional<std::string> elementText(std::string_view xml, const std::string& name) {
    // The tags are matched literally, so an opening tag that carries attributes is not found.
    std::string open = "<" + name + ">", close = "</" + name + ">";
    std::size_t from = xml.find(open);
    if (from == std::string_view::npos) return std::nullopt;
    from += open.size();
    std::size_t to = xml.find(close, from);
    if (to == std::string_view::npos) return std::nullopt;
    return std::string(xml.substr(from, to - from));
}

// The platform's VAL: the leading number of a text (blanks first skipped), 0 when none.
double leadingNumber(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    // strtod leaves end at the start when it reads no number; trailing text is ignored, so "12abc"
    // gives 12.
    double d = std::strtod(begin, &end);
    return end == begin ? 0 : d;
}

// yyyy-mm-dd read as dd/mm/yyyy; an empty date when it is not a date.
runtime::Date isoElementDate(const std::string& s) {
    // The check on the start position keeps substr from throwing on a short text. "2024-03-05"
    // becomes "05/03/2024", and anything after the tenth character, such as a time, is dropped.
    auto part = [&](std::size_t at, std::size_t n) { return at < s.size() ? s.substr(at, n) : std::string(); };
    std::string british = part(8, 2) + "/" + part(5, 2) + "/" + part(0, 4);
    return runtime::parseBritishDate(british).value_or(runtime::Date{});
}

std::string exportNumber(double x) {
    // Asterisks mean the number does not fit 15 characters with 4 decimals; it is then formatted
    // again without a width, so the export carries the digits.
    std::string s = runtime::formatNumber(x, 15, 4);
    if (s.find('*') != std::string::npos) return runtime::formatNumber(x, 4);
    return trim(s);
}

std::string quotedText(std::string_view s) {
    std::string out = "\"";
    for (char c : trim(s)) {
        // A quote inside the text is doubled, so that a reader does not take it for the end of the
        // field: 5" pipe is written as "5"" pipe".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string exportField(const FieldDef& f, const Value& v) {
    // Dates, logicals and numbers go out bare and text goes out quoted. Types G and W are written
    // as an empty quoted field, which keeps the columns in step.
    switch (f.type) {
        case 'D': return runtime::toBritish(v.date());
        case 'T': return runtime::toBritish(v.dateTime());
        case 'L': return v.logical() ? "T" : "F";
        case 'G':
        case 'W': return "\"\"";
        default:
            if (isNumericType(f.type)) return exportNumber(v.number());
            return quotedText(v.text());
    }
}

// The export file: written through one descriptor in blocks, every write
// checked, so a failure part-way (a full disk, a share that went away) is
// seen where it happens and not lost in a stream's buffer.
class ExportFile {
public:
    // O_TRUNC empties an existing file as soon as the object is made, so the question about
    // overwriting has to be asked before that.
    explicit ExportFile(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
    ~ExportFile() {
        // Covers an exit that never reached finish, which sets the descriptor to -1 after closing
        // it.
        if (fd_ >= 0) ::close(fd_);
    }
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    bool opened() const { return fd_ >= 0; }
    bool ok() const { return fd_ >= 0 && !failed_; }
    // Adds a line (CR LF added); false once a write has failed.
    bool line(const std::string& text) {
        buf_ += text;
        buf_ += "\r\n";
        // Lines gather in memory until 64 KB are waiting, so true does not yet mean that this line
        // is on disk.
        return buf_.size() < kBlock || flush();
    }
    // Writes what is left and closes the file; false when any write failed.
    bool finish() {
        // The close is attempted even after a failed flush, and its own error counts too, because
        // some file systems report a failed write only then.
        bool good = flush();
        if (fd_ >= 0 && ::close(fd_) != 0) good = false;
        fd_ = -1;
        return good && !failed_;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    bool flush() {
        // write may take only part of the block, so the loop goes on from the bytes already done:
        // after 60000 of 65540 it offers the remaining 5540.
        for (std::size_t done = 0; !failed_ && done < buf_.size();) {
            ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
            // A signal interrupted the call before anything was written; the same bytes are tried
            // again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failed_ = true;
            else done += static_cast<std::size_t>(n);
        }
        // Emptied after a failure too. failed_ stays set, so later flushes write nothing and the
        // buffer cannot grow without limit.
        buf_.clear();
        return !failed_;
    }
    int fd_;
    bool failed_ = false;
    std::string buf_;
};

bool exportTable(Context& cx, std::string_view xfilename, bool xheader, char separator) {
    std::string path(xfilename);
    // The table comes first: without one selected nothing is asked and the
    // user's file is left as it is (raises 13).
    WorkArea& wa = cx.db.selectedArea();
    // With an error code, exists answers false instead of throwing; a path that cannot be examined
    // then goes on to the open, which reports its own failure.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) &&
        !yesnobox(cx, "File: " + path + " Already exists, do you want to overwrite it?"))
        return false;
    ExportFile out(path);
    if (!out.opened()) {
        stopbox(cx, "the file: " + path + " Could not be created.");
        return false;
    }
    const auto& fields = wa.fields();
    if (xheader) {
        std::string line;
        // The separator follows each name, the last one included, just as in the data rows: two
        // fields give "ID,NAME,".
        for (const auto& f : fields) line += upper(f.name) + separator;
        // The result can be ignored because ExportFile remembers a failure, which stops the loop
        // below and shows in finish.
        out.line(line);
    }
    actIPERC(cx, "Please wait.  Creating file");
    // Record numbers are row ids here and need not run 1..n, so the bar
    // follows the rows written.
    int64_t total = wa.rowCount();
    int64_t written = 0;
    // Stops at the first failed write. The loop moves the record pointer of the caller's area and
    // does not put it back.
    for (wa.goTop(); out.ok() && !wa.eof(); wa.skip()) {
        ++written;
        // Updated on every tenth record only; 30 of 120 gives 25 percent. The test on total
        // prevents a division by zero.
        if (written % 10 == 0 && total > 0) updPERC(cx, static_cast<double>(written) / static_cast<double>(total) * 100);
        std::string line;
        for (const auto& f : fields) line += exportField(f, wa.get(f.name)) + separator;
        out.line(line);
    }
    // The last partial block is written here, so success is known only after this call.
    bool whole = out.finish();
    deactIPERC(cx);
    if (!whole) {
        stopbox(cx, "the file: " + path + " Could not be written.");
        return false;
    }
    OKbox(cx, "File generated: " + path);
    return true;
}

// A bare table name: letters, digits and "_" only.
bool bareTableName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

bool fieldMatches(const Value& stored, const Value& search) {
    // The type of the search value, not that of the field, chooses the comparison. Text is
    // compared by prefix, matching the prefix seek used when a tag is given.
    if (search.isText() || search.isMemo()) return textEqualsPrefix(stored.text(), search.text());
    if (search.isNumber()) return stored.number() == search.number();
    if (search.isLogical()) return stored.logical() == search.logical();
    if (search.isDate()) return stored.date() == search.date();
    if (search.isDateTime()) return stored.dateTime() == search.dateTime();
    return stored == search;
}

Value lookupInTable(Context& cx, const std::string& table, const std::string& returnField, const Value& search,
                    const std::string& searchField, const std::string& tag) {
    constexpr const char* kAlias = "xxlookup";
    auto loc = cx.db.resolve(table);
    // An alias already in use is refused, because the guard below would otherwise close an area
    // that this call did not open.
    if (!loc || loc->schema != "main" || cx.db.used(kAlias)) return Value("error opening table");
    // Closes the private alias on every return from here on, including the error returns.
    struct CloseLookup {
        Context& cx;
        ~CloseLookup() { cx.db.close(kAlias); }
    } closer{cx};

    WorkArea* wa = nullptr;
    if (!cx.db.tryStep([&] {
            cx.db.select(0);
            wa = &cx.db.use(table, kAlias, false);
        }))
        return Value("error opening table");
    if (!cx.db.tryStep([&] { wa->setOrder(tag); })) return Value("error setting index tag");

    bool found = false;
    if (!tag.empty()) {
        bool text = search.isText() || search.isMemo();
        if (!cx.db.tryStep([&] {
                // Text may match on its leading part; other types must match exactly.
                found = wa->seek(search, text ? runtime::SeekMode::Prefix : runtime::SeekMode::Exact);
            }))
            return Value("error seeking search value");
    } else {
        if (!wa->field(searchField)) return Value("error locating search value");
        if (!cx.db.tryStep([&] {
                // Without a tag the rows are read in turn. Leaving the loop before skip keeps the
                // area on the matching row, which the return field is read from.
                for (wa->goTop(); !wa->eof(); wa->skip())
                    if (fieldMatches(wa->get(searchField), search)) {
                        found = true;
                        break;
                    }
            }))
            return Value("error locating search value");
    }
    // No match gives an empty text, which the caller can tell from the error texts.
    if (!found) return Value(std::string());
    if (!wa->field(returnField)) return Value("error selecting return value");
    Value result;
    if (!cx.db.tryStep([&] { result = wa->get(returnField); })) return Value("error selecting return value");
    return result;
}

void setWriteBits(const std::string& path, bool readOnly) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    // Keeps the permission bits and drops the file type. Mode 0644 becomes 0444 when read-only and
    // 0644 again afterwards; 0666 also returns as 0644, since only the owner's write bit is given
    // back.
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    ::chmod(path.c_str(), mode);
}

}  // namespace

void xml2dbf(Context& cx, std::string_view xstring, std::string_view xalias) {
    // The alias stays selected when the routine returns.
    cx.db.select(xalias);
    WorkArea& wa = cx.db.selectedArea();
    std::vector<std::pair<std::string, Value>> values;
    for (const auto& f : wa.fields()) {
        // Elements are looked for under the lower-case field name. A field without one is left out
        // of the values handed to append.
        std::optional<std::string> text = elementText(xstring, lower(f.name));
        if (!text) continue;
        Value v;
        // The field type decides the conversion. A logical is true unless its text begins with
        // "false", so an empty element counts as true.
        if (f.type == 'D') v = Value(isoElementDate(*text));
        else if (isNumericType(f.type)) v = Value(leadingNumber(*text));
        else if (f.type == 'L') v = Value(!startsWith(*text, "false"));
        else v = Value(*text);
        values.emplace_back(f.name, std::move(v));
    }
    wa.append(values);
}

bool dbf2txt(Context& cx, std::string_view xfilename, bool xheader) {
    return exportTable(cx, xfilename, xheader, ',');
}

bool dbf2txttab(Context& cx, std::string_view xfilename, bool xheader) {
    return exportTable(cx, xfilename, xheader, '\t');
}

Value tablelookup(Context& cx, std::string_view xxalias, std::string_view xxreturnfield, const Value& xxsearchvalue,
                  std::string_view xxsearchfield, std::string_view xxtagname, bool xxissql,
                  const runtime::Params& params) {
    std::string table = lower(trim(xxalias));
    std::string returnField = lower(trim(xxreturnfield));
    std::string searchField = lower(trim(xxsearchfield));
    // The arguments are checked before any guard or table is touched, and each failure has its own
    // text. A search field is required only outside the SQL form.
    if (table.empty()) return Value("table not specified");
    if (returnField.empty()) return Value("requested field not specified");
    if (xxsearchvalue.isEmpty()) return Value("look up value not specified");
    if (searchField.empty() && !xxissql) return Value("look up field not specified");

    runtime::ProcFrame frame(cx.db, "TABLELOOKUP");
    // Guards are undone in reverse order, so the trap is lifted first and the area selected again
    // after that, whichever return is taken.
    runtime::SelectedAreaGuard reselect(cx.db);
    runtime::TrapScope silent(cx.db, flagTrap(cx), kFlagTrapName);

    if (!xxissql) {
        // A name with a path, a dot or a blank is refused here.
        if (!bareTableName(table)) return Value("error opening table");
        return lookupInTable(cx, table, returnField, xxsearchvalue, searchField, lower(trim(xxtagname)));
    }

    // Set first, so that the read at the end finds an empty text when the query stores nothing.
    cx.db.vars.set(returnField, Value(std::string()));
    if (!bareTableName(table)) return Value(std::string());
    // Without a search field, the return field itself is searched. A negative answer gives an
    // empty text here, not an error text as in the table form.
    int n = dosqlselect(cx, searchField.empty() ? returnField : std::string(xxsearchfield), table, "MEMVAR",
                        returnField, xxsearchvalue.text(), "", "", "", params);
    if (n < 0) return Value(std::string());
    return cx.db.vars.get(returnField);
}

void UnsetReadOnlyFlag(std::string_view tcfile) {
    std::string path(tcfile);
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    SetFileAttribute(path, kAttrArchive);
}

void SetFileAttribute(std::string_view tcfile, int tnattrib) {
    if (tcfile.empty()) return;
    // Only the read-only bit is looked at; any value without it makes the file writable for its
    // owner.
    setWriteBits(std::string(tcfile), (tnattrib & kAttrReadOnly) != 0);
}

}  // namespace zor
