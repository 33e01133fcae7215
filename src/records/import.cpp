// The appointment import: the comma-separated reader, the keys, the claim
// of the file and the line-by-line changes with their audit rows.
#include "records/import.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/datetime.h"
#include "foundation/errorlog.h"
#include "foundation/ids.h"
#include "foundation/tables.h"
#include "records/names.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;
using runtime::WorkArea;

namespace {

constexpr int kDatetimeWidth = 20;
constexpr int kTextWidth = 30;
constexpr double kLargestNumber = 9999999999.0;   // N(10)
constexpr double kSmallestNumber = -999999999.0;  // N(10) with its sign

// The cutting is left to the runtime's coercion for a character field, so the text takes the form
// such a column of that width would hold.
std::string cut(std::string_view text, int width) {
    return runtime::coerceForField(Value(text), 'C', width, 0).text();
}

// The platform's reading of a number field: leading blanks, a sign, digits
// and decimals; whatever follows is ignored; no digits read as 0.
double numberOf(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::string digits;
    // A second point ends the number: "1.2.3" reads as 1.2.
    bool point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == '.' && !point) {
            point = true;
            digits += c;
        } else {
            break;
        }
    }
    // A sign or a point without digits ends here, so "-" and "+." both read as 0.
    if (digits.empty() || digits == ".") return 0;
    // The collected text holds digits and at most one point, so strtod meets no exponent or
    // hexadecimal form; "1e5" has already stopped at the "e" and reads as 1.
    double x = std::strtod(digits.c_str(), nullptr);
    return negative ? -x : x;
}

double wholeNumberOf(std::string_view s) {
    // Rounding comes before the range test: 9999999999.6 rounds up to eleven digits and must read
    // as 0, which a test of the unrounded value would not show for 9999999999.0 and its like at
    // the edge.
    double x = runtime::roundDecimal(numberOf(s), 0);
    if (x > kLargestNumber || x < kSmallestNumber) return 0;
    return x;
}

// Going through an integer drops the decimals that to_string writes for a double: 42.0 gives "42",
// not "42.000000". The argument must already be whole and in range, as wholeNumberOf leaves it.
std::string digitsOf(double whole) { return std::to_string(static_cast<long long>(whole)); }

// With `leadingBlank`, blanks may come before the digits, so " 5" passes. The skipping stops at
// the last character, which must itself be a digit, so two blanks fail.
bool allDigits(std::string_view s, bool leadingBlank) {
    if (s.empty()) return false;
    std::size_t i = 0;
    if (leadingBlank)
        while (i + 1 < s.size() && s[i] == ' ') ++i;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The start of a line as date and "hh:mm"; an empty date when the line is
// to be skipped (no start, no real date, blank hour or minutes).
struct Start {
    runtime::Date date;
    std::string time;
};

Start startOf(std::string_view datetime) {
    Start out;
    if (trim(datetime).empty()) return out;
    // Padding to the full width keeps every substr below inside the string; a start position
    // beyond the end would throw. "05 Mar 2024 0930" splits into "05", "Mar", "2024", "09" and
    // "30", and its time becomes "09:30".
    std::string s = padr(datetime, kDatetimeWidth);
    std::string day = s.substr(0, 2), month = s.substr(3, 3), year = s.substr(7, 4);
    std::string hour = s.substr(12, 2), minute = s.substr(14, 2);
    if (trim(hour).empty() || trim(minute).empty()) return out;
    std::string mm = cmth2mth(month);
    // The date is read as day/month/year: the day and the year must be
    // numbers and the month a month's name.
    if (trim(mm).empty() || !allDigits(day, true) || !allDigits(year, false)) return out;
    // The date may still come back empty from c2d; importLine tests for that, so such a line is
    // skipped as well.
    out.date = c2d(day + "/" + mm + "/" + year);
    out.time = hour + ":" + minute;
    return out;
}

// --- Claiming the file ---

// Renames `from` to `to` unless `to` exists. Answers 0 or the errno.
int renameNoReplace(const std::string& from, const std::string& to) {
    // The test for an existing target and the rename are one step in the kernel, so of two runs
    // claiming the same file one succeeds and the other finds it gone.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // errno is kept at once, before a later call can change it.
    int e = errno;
    if (e != EINVAL && e != ENOSYS) return e;
    // A file system without the no-replace rename: test, then rename.
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Builds a name beside the original, so the rename stays in one directory. Host, process id and
// counter tell apart machines sharing the folder, processes on one machine and repeated imports in
// one process: "a.csv" may become "a.csv.importing-desk1-4711-1".
std::string claimName(const std::string& file) {
    static int count = 0;
    char host[256] = {};
    // One byte less than the buffer is offered, so the zero-filled array stays terminated even
    // when a long host name is cut.
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return file + ".importing-" + std::string(host) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++count);
}

// The claimed file while the import runs: put back under its name unless
// the import finished and erased it.
class ClaimedFile {
public:
    // The file must already carry the claimed name when this is built, since the destructor
    // renames from it.
    ClaimedFile(Context& cx, std::string original, std::string claimed)
        : cx_(cx), original_(std::move(original)), claimed_(std::move(claimed)) {}
    // Runs on each way out of the import, early returns and exceptions included. Putting the file
    // back does not replace a newer file that has taken the original name.
    ~ClaimedFile() {
        if (done_) return;
        if (renameNoReplace(claimed_, original_) == 0) return;
        // The destructor may be running because of another exception; one more leaving it would
        // end the program.
        try {
            UpdateErrorLog(cx_, "Appointment import stopped; its file is kept as " + claimed_);
        } catch (...) {
        }
    }
    // A copy would be a second owner, and both would try to put the same file back.
    ClaimedFile(const ClaimedFile&) = delete;
    ClaimedFile& operator=(const ClaimedFile&) = delete;

    const std::string& path() const { return claimed_; }
    void erase() {
        std::error_code ec;
        std::filesystem::remove(claimed_, ec);
        // Set even when the removal fails: the lines are in the tables by now, so the destructor
        // must not offer the file again under its original name.
        done_ = true;
    }

private:
    Context& cx_;
    std::string original_, claimed_;
    bool done_ = false;
};

std::string readWhole(const std::string& path) {
    // Binary mode hands the line ends and any byte-order mark unchanged to readCommaSeparated.
    std::ifstream in(path, std::ios::binary);
    if (!in) runtime::raise(runtime::err::kReadError, path);
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) runtime::raise(runtime::err::kReadError, path);
    return out.str();
}

// --- One line ---

// Files one line: the client, then the appointment, each with its audit
// row. Answers false when the line is skipped.
bool importLine(Context& cx, WorkArea& client, WorkArea& appointm, const ImportLine& line) {
    Start start = startOf(line.datetime);
    // These tests come before any table is touched, so a line skipped here uses up no client
    // number.
    if (start.date.empty() || line.duration == 0 || line.anumber == 0 || line.inumber == 0 ||
        trim(line.practitner).empty())
        return false;

    const std::string& sys = cx.inst.systemId;
    // The seek puts the work area on the patient's row or past the end. The replace below writes
    // to whichever row is current, found or just appended.
    client.seek(Value(importPatientKey(line.inumber)), runtime::SeekMode::Exact);
    if (client.eof()) {
        std::string clientno = getnextindex(cx, "CLIENT");
        // Without a client number the patient cannot be filed: an empty
        // number would make the line a client of nobody's.
        if (trim(clientno).empty()) return false;
        client.append({{"clientno", Value(clientno)}, {"ref", Value(digitsOf(line.inumber))}});
    }
    std::string title = storedName(line.title);
    std::string firstname = storedName(line.firstname);
    std::string surname = storedSurname(line.surname);
    std::string fullname = storedFullname(title, firstname, surname);
    // Names in the file win over those already on the client's row, also for a patient known from
    // an earlier import.
    client.replace({{"title", Value(title)},
                    {"firstname", Value(firstname)},
                    {"surname", Value(surname)},
                    {"fullname", Value(fullname)},
                    {"call", Value(true)},
                    {"systemid", Value(sys)}});
    // Read back from the row, since an existing client never went through getnextindex.
    std::string clientno = rtrim(client.get("clientno").text());
    dosqlupdateaudit(cx, "UPDATE", clientno, "CLIENT", clientno);

    // System id "AB" and appointment number 123 give "AB0000000000000123".
    std::string aptindex = importAppointmentKey(sys, line.anumber);
    if (!appointm.seek(Value(aptindex), runtime::SeekMode::Exact)) appointm.append({{"aptindex", Value(aptindex)}});
    // The client had to be written first: the appointment takes its number and the full name just
    // stored on the client's row.
    appointm.replace({{"date", Value(start.date)},
                      {"time", Value(start.time)},
                      {"datetimlog", Value(static_cast<long long>(DT2MINS(start.date, start.time)))},
                      {"diaryuser", Value(line.practitner)},
                      {"clientno", Value(clientno)},
                      {"clientname", client.get("fullname")},
                      {"duration", Value(line.duration)}});
    dosqlupdateaudit(cx, "UPDATE", clientno, "APPOINTM", aptindex);
    return true;
}

}  // namespace

// Walks the text once, character by character. `field` collects the current field, `record` the
// finished ones, and `inQuotes` decides whether commas and line breaks separate or belong to the
// text.
std::vector<std::vector<std::string>> readCommaSeparated(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> record;
    std::string field;
    bool inQuotes = false;
    bool atFieldStart = true;
    // Commas and quotes count as content, so ",," gives a record of three empty fields, while a
    // bare line break gives no record.
    bool lineHasContent = false;

    auto endField = [&] {
        // A moved-from string has no promised content, hence the clear that follows.
        record.push_back(std::move(field));
        field.clear();
        atFieldStart = true;
    };
    auto endRecord = [&] {
        if (lineHasContent) {
            endField();
            records.push_back(std::move(record));
        }
        record.clear();
        field.clear();
        atFieldStart = true;
        lineHasContent = false;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                // Two quotes inside a quoted field stand for one, and the second is stepped over:
                // "a""b" in quotes reads as a"b.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    // Text after the closing quote still joins the field, because `atFieldStart`
                    // stays false; a later quote in that field is then an ordinary character.
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == ',') {
            lineHasContent = true;
            endField();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRecord();
        } else if (c == '"' && atFieldStart) {
            inQuotes = true;
            atFieldStart = false;
            lineHasContent = true;
        } else {
            field += c;
            atFieldStart = false;
            lineHasContent = true;
        }
    }
    // Files a last line that has no line break; after a final line break there is no content and
    // nothing is added.
    endRecord();
    return records;
}

ImportLine importLineOf(const std::vector<std::string>& fields) {
    // Gives an empty view for a field the record lacks. The views point into `fields`, which
    // outlives them here.
    auto at = [&](std::size_t i) -> std::string_view { return i < fields.size() ? fields[i] : std::string_view(); };
    ImportLine l;
    l.datetime = cut(at(0), kDatetimeWidth);
    l.duration = wholeNumberOf(at(1));
    l.anumber = wholeNumberOf(at(2));
    l.inumber = wholeNumberOf(at(3));
    l.title = cut(at(4), kTextWidth);
    l.firstname = cut(at(5), kTextWidth);
    l.surname = cut(at(6), kTextWidth);
    l.practitner = cut(at(7), kTextWidth);
    return l;
}

std::string importPatientKey(double inumber) { return padr(digitsOf(inumber), 20); }

std::string importAppointmentKey(std::string_view systemId, double anumber) {
    return std::string(systemId) + padl(digitsOf(anumber), 16, '0');
}

void importappointments(Context& cx, std::string_view xfilename) {
    runtime::ProcFrame frame(cx.db, "IMPORTAPPOINTMENTS");
    std::string original(xfilename);
    // With an error code, a path that cannot be examined answers false instead of throwing.
    std::error_code ec;
    if (original.empty() || !std::filesystem::is_regular_file(original, ec)) return;

    std::string claimed = claimName(original);
    // The claim comes before the first read, so the lines read belong to a file no other run can
    // claim under the original name.
    if (int e = renameNoReplace(original, claimed); e != 0) {
        // Gone meanwhile: another workstation has taken it.
        if (e == ENOENT) return;
        runtime::raise(runtime::err::kAccessDenied, original);
    }
    // From here on each exit before erase() goes through the destructor, including the returns
    // when a table cannot be opened.
    ClaimedFile file(cx, original, claimed);

    std::vector<ImportLine> lines;
    // The records own their text, so the string from readWhole is no longer needed once they are
    // built.
    for (const auto& record : readCommaSeparated(readWhole(file.path()))) lines.push_back(importLineOf(record));

    if (!opendbf(cx, "appointm", "aptindex")) return;
    if (!opendbf(cx, "client", "ref")) return;
    WorkArea* appointm = cx.db.area("appointm");
    WorkArea* client = cx.db.area("client");

    std::size_t next = 0;
    while (next < lines.size()) {
        runtime::Transaction batch(cx.db.conn());
        // With 1200 lines the batches are 500, 500 and 200.
        std::size_t end = std::min(lines.size(), next + static_cast<std::size_t>(kImportBatchRows));
        for (; next < end; ++next) {
            cx.db.guard("IMPORTAPPOINTMENTS", static_cast<int>(next + 1), [&] {
                // An inner transaction for the line: when importLine answers false it is left
                // uncommitted, so the line's partial work does not join the batch.
                runtime::Transaction row(cx.db.conn());
                if (importLine(cx, *client, *appointm, lines[next])) row.commit();
            });
        }
        // Batches committed earlier stay when a later one fails; a repeated run finds their rows
        // by key and writes them again.
        batch.commit();
    }
    // Must follow the last commit: erased earlier, the file could not be put back for the lines
    // still to come.
    file.erase();
}

}  // namespace zor
