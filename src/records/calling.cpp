// Calling a waiting client on the waiting-room display: the decision, the
// display line and board text, the three outputs, the ticket counters and
// the spoken numbers.
#include "records/calling.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "foundation/loaders.h"
#include "foundation/msgbox.h"
#include "runtime/filelock.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// --- Fixed texts -----------------------------------------------------------

constexpr const char* kAllRooms = "{All Rooms}";
// This text and the one for all rooms are values stored in `ticketno` rows; chooseTicketCounter
// looks for them when no counter fits more closely.
constexpr const char* kAllDepartments = "{All Departments}";
constexpr const char* kCalled = "Client has been called!";
constexpr const char* kNoteHeading = "Client Call In Note:";
constexpr const char* kNotCalledNote = "NOTE: This Client is not called on the waiting room display board";
constexpr const char* kAskCall = "OK to call this Client on the waiting room display board?";
// The bracket is left open here; noAudioBox adds the reason and closes it.
constexpr const char* kNoAudio = "Audio will not be played to call this client (";
constexpr const char* kClientCursor = "zor_callclient";
// getjayexname and getjayexroom share this cursor name, which works because each closes it before
// returning.
constexpr const char* kLookupCursor = "zor_calllookup";
constexpr const char* kCounterAlias = "zor_ticketno";

// A unique calling-file name is tried this many times before giving up.
constexpr int kNameTries = 1000;

// --- Small text helpers ----------------------------------------------------

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    // An empty `from` would be found at every position without moving `pos` on, and the loop would
    // never end.
    if (from.empty()) return s;
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out.append(to);
        // The search goes on behind the text replaced, and `to` goes to `out` alone, so a
        // replacement that contains `from` is not replaced again.
        pos = hit + from.size();
    }
    out.append(s, pos, std::string::npos);
    return out;
}

// Characters of UTF-8 text (bytes that do not continue a character).
std::size_t charCount(std::string_view s) {
    // Continuation bytes have the top bits 10 and are not counted: "é" is two bytes and counts as
    // 1.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first character of UTF-8 text, whole.
std::string firstChar(std::string_view s) {
    if (s.empty()) return {};
    // The first byte is taken whatever it is, then the continuation bytes that follow it, so an
    // accented initial is not cut in half.
    std::size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return std::string(s.substr(0, n));
}

// The lines of a list held in a memo (CR LF, CR or LF between them), each
// trimmed; empty lines are left out.
std::vector<std::string> listLines(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The range includes the end of the text, where a last empty piece may be cut. That piece, and
    // the one between CR and LF, are dropped below: "a", CR, LF, "b" gives "a", "", "b" and keeps
    // two lines.
    while (start <= s.size()) {
        std::size_t end = s.find_first_of("\r\n", start);
        // The last line has no break behind it. Setting `end` to the size makes the next `start`
        // lie past the text, which ends the loop; npos + 1 would wrap round to 0 and start over.
        if (end == std::string_view::npos) end = s.size();
        std::string line = trim(s.substr(start, end - start));
        if (!line.empty()) out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

// A clip name from a list is a bare file name of the clip folder: no folder
// separator and no "..", so a list can never name a file elsewhere.
bool bareClipName(std::string_view name) {
    // The length 3 is given because the set holds a NUL, at which a plain C string would end. An
    // empty name is refused too.
    return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// Line breaks of a page value: line feeds go, each CR becomes "<br>".
std::string breaksToHtml(std::string_view s) {
    // CR LF thus gives one "<br>", CR alone also one, and a lone LF joins the two lines without a
    // break.
    std::string out;
    for (char c : s) {
        if (c == '\n') continue;
        if (c == '\r')
            out += "<br>";
        else
            out += c;
    }
    return out;
}

// A value of the TCP message: CR, LF and NUL go, so it cannot end or split the message.
std::string messageSafe(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

// The leading number of a text, as the platform's VAL reads it ("9100" is
// 9100, "91a" 91, "abc" 0).
double leadingNumber(std::string_view s) {
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    std::string t = trim(s);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Nothing parsed leaves `end` at the start and gives 0. Texts such as "inf" or "nan", which
    // strtod accepts, and numbers too large for a double give 0 as well.
    if (end == t.c_str() || !std::isfinite(v)) return 0;
    return v;
}

// Whole numbers are printed without decimals, so a result of -3 reads "-3" in a message. The bound
// of 1e15 keeps the cast to long long in range; other values go to formatNumber.
std::string numberText(double v) {
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return runtime::formatNumber(v, 2);
}

bool regularFile(const std::string& path) {
    // With an error code the check does not throw on a path that cannot be examined; it answers
    // false, as for a missing file or a folder.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// No value means the file is missing or could not be read. An empty file gives an empty string,
// and callers tell the two apart.
std::optional<std::string> readWhole(const std::string& path) {
    if (!regularFile(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

// --- Calling files ---------------------------------------------------------

enum class WriteResult { Written, Exists, CannotCreate, WriteFailed, NothingWritten };

// Creates `path` exclusively (never over a file already there) and writes
// `bytes` whole; a file that could not be written whole is removed again.
WriteResult createExclusive(const std::string& path, std::string_view bytes) {
    // O_EXCL makes the test for the name and the creation one step, so of two programs trying the
    // same name at once just one gets it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // A name already taken is told apart from other failures because createCallFile answers it by
    // trying the next number.
    if (fd < 0) return errno == EEXIST ? WriteResult::Exists : WriteResult::CannotCreate;
    std::size_t done = 0;
    bool failed = false;
    // A write may take fewer bytes than asked, so `done` moves on by what was taken. An
    // interrupted write took nothing and is repeated.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at the close, so an error here counts as a
    // failed write.
    if (::close(fd) != 0) failed = true;
    // `done` is 0 without a failure when `bytes` was empty; the new file is then removed as well
    // and NothingWritten returned.
    if (failed || done == 0) {
        ::unlink(path.c_str());
        return failed ? WriteResult::WriteFailed : WriteResult::NothingWritten;
    }
    return WriteResult::Written;
}

// A calling file made under a unique eight-character name from the clock.
struct CallFile {
    WriteResult result = WriteResult::CannotCreate;
    std::string name;  // the name taken, without extension
};

// The clock gives the first name (milliseconds since midnight, eight
// digits); a name whose file exists, or whose `alsoFree` companion exists
// (the sound beside a page), is passed over for the next number.
CallFile createCallFile(Context& cx, const std::string& folder, const std::string& ext, std::string_view bytes,
                        const std::string& alsoFree) {
    // At 09:30 exactly this is 34200000. A day has 86,400,000 milliseconds, so the number fits the
    // eight digits.
    long long stamp = cx.db.clock().now().msec;
    CallFile out;
    // The remainder keeps a counted-up number within eight digits: 99999999 is followed by 0.
    for (int i = 0; i < kNameTries; ++i, stamp = (stamp + 1) % 100000000) {
        char name[16];
        std::snprintf(name, sizeof name, "%08lld", stamp);
        // This is a look and takes nothing: the companion's name stays free until its own
        // createExclusive, which can still fail if another program was quicker.
        if (!alsoFree.empty() && runtime::fileExists(folder + name + alsoFree)) continue;
        out.result = createExclusive(folder + name + ext, bytes);
        out.name = name;
        // A name already taken leads to the next number. A folder that refuses files or a failed
        // write would fail under another name too, so these end the search at once.
        if (out.result != WriteResult::Exists) return out;
    }
    // Set explicitly, since `result` still holds CannotCreate when every name tried was passed
    // over for its companion.
    out.result = WriteResult::Exists;
    return out;
}

// Making a file in a folder needs both the write and the search permission on it.
bool folderWritable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

// --- Templates -------------------------------------------------------------

struct MergeValues {
    std::string ticketHeader, clientName, ticketNo, department, room;
};

// Replaces the placeholders of a calling template in one pass over the
// template's own text: a value that holds a placeholder's text is not
// merged again.
std::string mergeCallTemplate(std::string_view tmpl, const MergeValues& v) {
    // No mark is the beginning of another, so the order of the table does not matter. The pointers
    // refer to `v`, which outlives the call.
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"***TICKETHEADER***", &v.ticketHeader}, {"***CLIENTNAME***", &v.clientName},
        {"***TICKETNO***", &v.ticketNo},         {"***DEPARTMENT***", &v.department},
        {"***ROOM***", &v.room},
    };
    std::string out;
    std::size_t i = 0;
    while (i < tmpl.size()) {
        bool merged = false;
        // Every mark begins with an asterisk, so the table is searched at asterisks alone.
        if (tmpl[i] == '*') {
            for (const auto& [mark, value] : fields) {
                if (tmpl.substr(i, mark.size()) == mark) {
                    out += *value;
                    i += mark.size();
                    merged = true;
                    break;
                }
            }
        }
        // An asterisk that starts no mark is copied by itself and the next position tried: in
        // "****ROOM***" the first one stays and the room replaces the rest. An unknown placeholder
        // therefore stays in the output as it is.
        if (!merged) out += tmpl[i++];
    }
    return out;
}

// --- Clips -----------------------------------------------------------------

// The bytes of the listed clips that exist in `folder`, in list order;
// `found` tells whether any existed.
std::string clipBytes(const std::string& folder, std::string_view list, bool& found) {
    std::string out;
    found = false;
    for (const auto& name : listLines(list)) {
        // Refused names and clips that cannot be read are skipped without a message; the rest of
        // the list is still used.
        if (!bareClipName(name)) continue;
        auto bytes = readWhole(folder + name);
        if (!bytes) continue;
        // A clip file of no bytes counts as found, which the length of the result could not tell.
        found = true;
        out += *bytes;
    }
    return out;
}

// The display's clip names of a list: each bare name with ".mp3" removed,
// joined by commas (files are not looked for).
std::string clipNames(std::string_view list) {
    std::string out;
    for (const auto& line : listLines(list)) {
        if (!bareClipName(line)) continue;
        // "ding.mp3" becomes "ding". A line that is nothing but ".mp3" becomes empty and is
        // skipped below, so the list never gets two commas in a row.
        std::string name = messageSafe(replaceAll(line, ".mp3", ""));
        if (name.empty()) continue;
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}

// The clip files that speak a number, by the rules of buildaudio.
std::vector<std::string> numberClips(const std::string& folder, long n) {
    // The names returned are not checked, apart from a recording of the whole number; buildaudio
    // finds a missing one when it reads it.
    auto clip = [](long k) { return std::to_string(k) + ".mp3"; };
    // A recording of the number itself comes before any composition: with "347.mp3" in the folder,
    // 347 is that one clip.
    if (regularFile(folder + clip(n))) return {clip(n)};
    // Numbers up to 20 and whole tens are not composed from others. Without a recording of their
    // own the list is empty, which means the number cannot be spoken.
    if (n <= 20 || (n < 100 && n % 10 == 0)) return {};
    // 47 becomes "40.mp3" and "7.mp3"; the whole tens were dealt with above, so the last digit is
    // not 0.
    if (n < 100) return {clip(n / 10 * 10), clip(n % 10)};
    if (n < 1000) {
        // 347 gives the clips 3, 100, and, 40, 7. With 300 the list ends after 100, and 315 takes
        // the remainder as the single clip 15.
        std::vector<std::string> out{clip(n / 100), "100.mp3"};
        long r = n % 100;
        if (r == 0) return out;
        out.push_back("and.mp3");
        if (r <= 20 || r % 10 == 0) {
            out.push_back(clip(r));
        } else {
            out.push_back(clip(r / 10 * 10));
            out.push_back(clip(r % 10));
        }
        return out;
    }
    std::vector<std::string> out;
    // From 1000 on the digits are spoken one by one: 1204 gives 1, 2, 0, 4.
    for (char d : std::to_string(n)) out.push_back(std::string(1, d) + ".mp3");
    return out;
}

// --- The client and the counter --------------------------------------------

struct CallClient {
    // Stays false when the client is not found or the select fails, so callpatient then sends
    // nothing to the display.
    bool call = false;
    std::string callnote, callname, title, firstname, surname, salutation, ref;
};

CallClient readCallClient(Context& cx, std::string_view xclientname, std::string_view xclientno) {
    CallClient c;
    // The name given goes in as `callname`, which the name step of callpatient prefers to a
    // composed name, and `call` is set because there is no client row to read it from.
    if (trim(xclientno).empty()) {
        c.call = true;
        c.callname = std::string(xclientname);
        return c;
    }
    int n = selectOrMinusOne(cx, "call, callnote, callname, title, firstname, surname, salutation, ref", "client",
                           "CURSOR", kClientCursor, "clientno = :zor_clientno", "",
                           {{"zor_clientno", Value(rtrim(xclientno))}});
    // The cursor can exist without rows, so it is closed here whether or not a row was read. The
    // fields are copied into `c` first, since they cannot be read after the close.
    if (runtime::WorkArea* wa = cx.db.area(kClientCursor)) {
        if (n > 0) {
            wa->goTop();
            c.call = wa->get("call").logical();
            c.callnote = wa->get("callnote").text();
            c.callname = wa->get("callname").text();
            c.title = wa->get("title").text();
            c.firstname = wa->get("firstname").text();
            c.surname = wa->get("surname").text();
            c.salutation = wa->get("salutation").text();
            c.ref = wa->get("ref").text();
        }
        cx.db.close(kClientCursor);
    }
    return c;
}

// The settings of one counter row that shape a call: `callbyno` shows the ticket number in place
// of the name, `callprefix` is the text before it, and `audio` lists the clips played ahead of the
// number.
struct Counter {
    bool callbyno = false;
    std::string callprefix, audio;
};

std::optional<Counter> readCounter(Context& cx, long long rowid) {
    auto st = cx.db.prepare("SELECT callbyno, callprefix, audio FROM ticketno WHERE rowid = :zor_rowid",
                            {{"zor_rowid", Value(static_cast<double>(rowid))}});
    // The row was chosen by an earlier query and may be gone by now; the call then goes on by
    // name.
    if (!st.step()) return std::nullopt;
    Counter c;
    c.callbyno = st.column(0, 'L').logical();
    c.callprefix = st.column(1, 'M').text();
    c.audio = st.column(2, 'M').text();
    return c;
}

// The first row of `ticketno` matching the condition (the earliest among equal keys).
std::optional<long long> firstCounter(Context& cx, const std::string& where, const runtime::Params& params) {
    // `where` becomes part of the statement, so it holds fixed conditions with markers; the room
    // and department travel in `params`.
    auto st = cx.db.prepare("SELECT rowid FROM ticketno WHERE " + where + " ORDER BY rowid LIMIT 1", params);
    if (!st.step()) return std::nullopt;
    return st.columnInt(0);
}

// --- Boxes -----------------------------------------------------------------

void errorBox(Context& cx, int number) { OKbox(cx, callErrorText(number)); }

// A notice about the sound does not end the call: the page or message still goes out with whatever
// sound could be made, or none.
void noAudioBox(Context& cx, const std::string& why) { OKbox(cx, kNoAudio + why + ")"); }

// A host that has no network link of its own: the default link.
struct DefaultLink final : AnswerForms {};

// What one call shows: the lines, the ticket's header and clips, the room's
// board name and clips, the number as text and the department as passed.
struct CallOutput {
    std::string displayLine, boardText, secondLine;
    std::string ticketHeader, ticketClips, roomName, roomAudio;
    std::string numberText, department;
    // Kept as a number beside `numberText` because the audio routines take it apart by its digits.
    long ticketno = 0;
};

// Ends with a slash, so callers append "jayex/" directly.
std::string dataSetFolder(Context& cx) { return runtime::withSlash(cx.g.currentdatafolder + cx.g.currentdatabase); }

// Display type 0 or 1: the board text and CR LF in a text file.
void callByTextFile(Context& cx, const CallOutput& o) {
    const std::string folder = dataSetFolder(cx) + "jayex/";
    if (!runtime::folderExists(folder)) return errorBox(cx, 1);
    if (!folderWritable(folder)) return errorBox(cx, 2);
    // A text call has no sound, so no companion name has to be free.
    CallFile f = createCallFile(cx, folder, ".txt", o.boardText + "\r\n", "");
    // A taken name, a refused creation and a broken write all show error 02; error 03 means that
    // nothing was written.
    switch (f.result) {
        case WriteResult::Written: break;
        case WriteResult::NothingWritten: return errorBox(cx, 3);
        default: return errorBox(cx, 2);
    }
    OKbox(cx, kCalled);
}

// Display type 2: the page from its template and the spoken call beside it.
void callByPage(Context& cx, const CallOutput& o) {
    const std::string folder = dataSetFolder(cx) + "jayex/";
    const std::string audio = folder + "audio/";
    auto tmpl = readWhole(folder + "template/call.html");
    if (!tmpl) return errorBox(cx, 4);

    MergeValues v;
    // Escaping comes before the breaks. The other way round the "<br>" itself would be escaped and
    // shown as text on the page.
    v.ticketHeader = breaksToHtml(htmlEscape(o.ticketHeader));
    v.clientName = htmlEscape(o.displayLine);
    v.ticketNo = htmlEscape(o.numberText);
    v.department = htmlEscape(o.department);
    v.room = breaksToHtml(htmlEscape(o.roomName));
    const std::string page = mergeCallTemplate(*tmpl, v);

    std::string sound;
    // Sound needs clips for both the ticket header and the room. `ticketClips` is filled only for
    // a counter that calls by number and has a prefix, so a call by name is silent, without a
    // notice.
    if (!o.ticketClips.empty() && !o.roomAudio.empty()) {
        bool found = false;
        // Without a header clip neither number nor room is tried and the page goes out silent.
        // When the number fails, the header is left out with it, but the room is still tried and
        // may be the whole sound.
        std::string header = clipBytes(audio, o.ticketClips, found);
        if (!found) {
            noAudioBox(cx, "Could not create Ticket Header Audio");
        } else {
            std::string number = buildaudio(audio, o.ticketno);
            if (number.empty())
                noAudioBox(cx, "Could not create Audio for ticket # " + o.numberText);
            else
                sound = header + number;
            // clipBytes sets `found` afresh, so the header's result does not carry over. If the
            // room fails, header and number remain.
            std::string room = clipBytes(audio, o.roomAudio, found);
            if (!found)
                noAudioBox(cx, "Could not create Room Audio");
            else
                sound += room;
        }
    }

    if (!runtime::folderExists(folder)) return errorBox(cx, 5);
    if (!folderWritable(folder)) return errorBox(cx, 6);
    // The sound takes the page's number, so when there is one the ".mp3" name has to be free as
    // well. For a silent page it does not matter.
    CallFile f = createCallFile(cx, folder, ".html", page, sound.empty() ? "" : ".mp3");
    // Running out of names counts as error 06; a file that could not be created or filled is 07.
    switch (f.result) {
        case WriteResult::Written: break;
        case WriteResult::Exists: return errorBox(cx, 6);
        default: return errorBox(cx, 7);
    }
    // The page is already in place at this point, so a sound that cannot be stored brings a notice
    // and the call still counts as made.
    if (!sound.empty() && createExclusive(folder + f.name + ".mp3", sound) != WriteResult::Written)
        noAudioBox(cx, "Could not create Audio file");
    OKbox(cx, kCalled);
}

// Display type 3: one message over TCP. Answers false after errors 08 and
// 09 and after a failed connection.
bool callByMessage(Context& cx, const CallOutput& o) {
    // Address and port are checked before the template is read, so a display that is not set up is
    // told as 08 or 09 even if the template is missing too.
    if (trim(cx.g.gnavahoip).empty()) {
        errorBox(cx, 8);
        return false;
    }
    if (trim(cx.g.gnavahoport).empty()) {
        errorBox(cx, 9);
        return false;
    }
    const std::string folder = dataSetFolder(cx) + "jayex/";
    const std::string audio = folder + "audio/";
    auto tmpl = readWhole(folder + "template/call.txt");
    if (!tmpl) {
        errorBox(cx, 10);
        return true;
    }

    MergeValues v;
    // The breaks are turned into "<br>" first; messageSafe would otherwise remove the CRs and with
    // them the division into lines.
    v.ticketHeader = messageSafe(breaksToHtml(o.ticketHeader));
    v.clientName = messageSafe(o.displayLine);
    v.ticketNo = messageSafe(o.numberText);
    v.department = messageSafe(o.department);
    v.room = messageSafe(breaksToHtml(o.roomName));
    const std::string text = mergeCallTemplate(*tmpl, v);

    std::string names;
    if (!o.ticketClips.empty() && !o.roomAudio.empty()) {
        // These are names for the display to look up, not file contents, so a clip missing from
        // the folder goes unnoticed here.
        std::string header = clipNames(o.ticketClips);
        if (header.empty()) {
            noAudioBox(cx, "Could not create Ticket Header Audio");
        } else {
            std::string number = buildaudiostr(audio, o.ticketno);
            if (number.empty())
                noAudioBox(cx, "Could not create Audio for ticket # " + o.numberText);
            else
                names = header + "," + number;
            // The comma depends on `names`, because the header and number are absent when the
            // number could not be named.
            std::string room = clipNames(o.roomAudio);
            if (room.empty())
                noAudioBox(cx, "Could not create Room Audio");
            else
                names += (names.empty() ? "" : ",") + room;
        }
    }

    // Clip names stand between the two colons and the merged text behind them, for example
    // "call:ding,40,7,room1:A 47". Without sound the middle is empty and the message begins
    // "call::".
    const std::string message = "call:" + names + ":" + text;
    const std::string address = trim(cx.g.gnavahoip);
    // A port text that does not start with a number gives 0, which is passed on as it is.
    const double port = leadingNumber(cx.g.gnavahoport);
    double result;
    // A run without a host still sends: DefaultLink takes over the winsock that AnswerForms
    // provides.
    if (cx.host) {
        result = cx.host->winsock(address, port, message);
    } else {
        DefaultLink link;
        result = link.winsock(address, port, message);
    }
    // Below 0 means the connection failed; 0 and above count as sent.
    if (result < 0) OKbox(cx, "There was a problem connecting to the MediaCAT (" + numberText(result) + ")");
    // Shown before the way out for a failed call, so that a developer sees the message in both
    // cases.
    if (cx.g.developer) OKbox(cx, "The call we attempted to send was: " + message);
    // A call that did not reach the display is not reported as made.
    if (result < 0) return false;
    OKbox(cx, kCalled);
    return true;
}

}  // namespace

// --- Public routines -------------------------------------------------------

std::string callErrorText(int number) {
    // The two openings differ by one word, "the Client" against "Client". The second belongs to
    // errors 08 and 09, so the texts cannot be merged without changing what users see.
    static const char* const kYourself = "Cannot call Client on display board. Please call Client yourself. (the error was ";
    static const char* const kTheClient =
        "Cannot call Client on display board. Please call the Client yourself. (the error was ";
    switch (number) {
        case 1: return std::string(kYourself) + "01)";
        case 2: return std::string(kYourself) + "02)";
        case 3: return std::string(kYourself) + "03)";
        case 4: return std::string(kYourself) + "04 - missing template)";
        case 5: return std::string(kYourself) + "05 - cannot locate calling folder)";
        case 6: return std::string(kYourself) + "06 - cannot access calling folder)";
        case 7: return std::string(kYourself) + "07 - cannot create calling file)";
        case 8: return std::string(kTheClient) + "08 - could not retrieve Navaho IP Address)";
        case 9: return std::string(kTheClient) + "09 - could not retrieve Navaho port)";
        case 10: return std::string(kYourself) + "10 - missing template)";
        default: return {};
    }
}

std::string jayexNameLine(int format, std::string_view title, std::string_view firstname, std::string_view surname,
                          std::string_view salutation) {
    // The parts are trimmed first, since blanks kept from the table would otherwise stand inside
    // the line.
    const std::string t = trim(title), f = trim(firstname), s = trim(surname), sal = trim(salutation);
    std::string line;
    switch (format) {
        // Format 1 turns "Mr", "John", "Smith" into "MR J SMITH". Without a first name its blank
        // is left out as well, giving "MR SMITH".
        case 1: line = t + " " + (f.empty() ? std::string() : firstChar(f) + " ") + s; break;
        case 2: line = f + " " + s; break;
        case 3: line = t + " " + s; break;
        case 4: line = t + " " + f + " " + s; break;
        case 5: line = sal; break;
        // An unknown format gives no name; callpatient may still add the reference and the client
        // number to the line.
        default: return {};
    }
    // The trim removes the blank left at either end by a missing title, first name or surname.
    return trim(upper(line));
}

std::string callBoardText(std::string_view displayLine, std::string_view clientno, std::string_view userName,
                          std::string_view roomName) {
    // With a user: "MR SMITH|C100|<RB>Dr Jones <RB>Room 1". Without one, the user's part and the
    // second "<RB>" go: "MR SMITH|C100|<RB>Room 1".
    std::string out = std::string(displayLine) + "|" + std::string(clientno) + "|<RB>";
    if (!userName.empty())
        out += std::string(userName) + " <RB>" + std::string(roomName);
    else
        out += roomName;
    return out;
}

std::string callSecondLine(std::string_view userName, std::string_view roomName) {
    if (userName.empty()) return std::string(roomName);
    // Counted in characters and not bytes, so an accented name does not shift the room on the
    // display.
    std::size_t together = charCount(userName) + charCount(roomName);
    // The blanks push the room to the right end of 30 characters: a name of 9 and a room of 6 get
    // 15 between them. The test has to come first, because 30 minus a larger unsigned number would
    // wrap to a huge one.
    if (together <= 30) return std::string(userName) + std::string(30 - together, ' ') + std::string(roomName);
    return std::string(userName) + " " + std::string(roomName);
}

std::optional<long long> chooseTicketCounter(Context& cx, std::string_view xroom, std::string_view xdepartment) {
    // The values compared keep leading blanks; whether there is a value at all is judged on the
    // fully trimmed text, so blanks alone count as not given.
    const std::string d = rtrim(xdepartment), r = rtrim(xroom);
    const bool hasD = !trim(d).empty(), hasR = !trim(r).empty();
    struct Try {
        std::string where;
        runtime::Params params;
    };
    // The lambdas take their texts by value, so each attempt owns its parameters and the fixed
    // "all" texts can be passed like a room or department.
    auto both = [](std::string dv, std::string rv) {
        return Try{"department = :zor_d AND room = :zor_r", {{"zor_d", Value(dv)}, {"zor_r", Value(rv)}}};
    };
    auto dept = [](std::string dv) { return Try{"department = :zor_d", {{"zor_d", Value(dv)}}}; };
    auto room = [](std::string rv) { return Try{"room = :zor_r", {{"zor_r", Value(rv)}}}; };
    // Attempts run from the closest match to the most general. With both given, the department's
    // counter for all rooms comes before the room's counter for all departments. With one given,
    // the other column is not looked at, so a department alone may find a counter of any of its
    // rooms.
    std::vector<Try> tries;
    if (hasD && hasR)
        tries = {both(d, r), both(d, kAllRooms), both(kAllDepartments, r), both(kAllDepartments, kAllRooms)};
    else if (hasD)
        tries = {dept(d), dept(kAllDepartments)};
    else if (!hasR)
        tries = {room(kAllRooms), dept(kAllDepartments)};
    else
        tries = {room(r), room(kAllRooms)};
    // Each attempt is its own query and the first that finds a row decides; later ones are not
    // run. No value means that no counter fits at all.
    for (const auto& t : tries)
        if (auto row = firstCounter(cx, t.where, t.params)) return row;
    return std::nullopt;
}

long getticketno(Context& cx, std::string_view xroom, std::string_view xdepartment) {
    runtime::ProcFrame frame(cx.db, "GETTICKETNO");
    // The answer 0 means no ticket was issued, here and when no counter fits; callpatient then
    // leaves the counter out of the call.
    if (!cx.db.tableExists("ticketno")) return 0;
    runtime::SelectedAreaGuard keep(cx.db);
    long issued = 0;
    cx.db.guard("GETTICKETNO", 1, [&] {
        // Cleared again inside the body, so that a repeated run of it would not keep an earlier
        // number.
        issued = 0;
        // The table is in use (shared) while the counter is read and written,
        // as any open of it is; a table held exclusively refuses the open.
        cx.db.use("ticketno", kCounterAlias);
        // Declared before the transaction and therefore destroyed after it: the transaction is
        // over by the time the alias is closed, on early returns and exceptions too.
        struct CloseAlias {
            Context& cx;
            ~CloseAlias() {
                if (cx.db.used(kCounterAlias)) cx.db.close(kCounterAlias);
            }
        } closeAlias{cx};
        // BEGIN IMMEDIATE holds the database's write lock from the read of
        // the counter to its write, so two workstations never read the same
        // number.
        runtime::Transaction tx(cx.db.conn(), true);
        auto rowid = chooseTicketCounter(cx, xroom, xdepartment);
        // Leaving here, or at the missing row below, skips the commit; nothing has been written
        // and `issued` stays 0.
        if (!rowid) return;
        auto st = cx.db.prepare(
            "SELECT ticketdate, ticketno, ticketfrom, ticketto FROM ticketno WHERE rowid = :zor_rowid",
            {{"zor_rowid", Value(static_cast<double>(*rowid))}});
        if (!st.step()) return;
        runtime::Date ticketdate = st.column(0, 'D').date();
        // The numbers arrive as doubles; rounding avoids losing one to a value such as 41.9999.
        long number = std::lround(st.column(1, 'N').number());
        const long from = std::lround(st.column(2, 'N').number());
        const long to = std::lround(st.column(3, 'N').number());
        const runtime::Date today = cx.db.clock().today();
        // On the first ticket of a day the stored number is dropped and the count starts again at
        // `from`.
        if (ticketdate != today) {
            ticketdate = today;
            number = from;
        }
        // The row stores the number to hand out next, not the last one issued. With a range of 1
        // to 99, issuing 41 stores 42 and issuing 99 stores 1. A stored number above `to`, after
        // the range was shortened, is still issued once and then followed by `from`.
        const long next = number >= to ? from : number + 1;
        cx.db.execute("UPDATE ticketno SET ticketdate = :zor_date, ticketno = :zor_next WHERE rowid = :zor_rowid",
                      {{"zor_date", Value(ticketdate)},
                       {"zor_next", Value(next)},
                       {"zor_rowid", Value(static_cast<double>(*rowid))}});
        tx.commit();
        // Set after the commit, so a number whose successor could not be stored is not handed out.
        issued = number;
    });
    return issued;
}

// Empty for no user, an unknown user, a failed select or a user without a board name; the board
// text and second line then show the room alone.
std::string getjayexname(Context& cx, std::string_view xdiaryuser) {
    if (trim(xdiaryuser).empty()) return {};
    runtime::SelectedAreaGuard keep(cx.db);
    std::string out;
    int n = selectOrMinusOne(cx, "jayexname", "uprofile", "CURSOR", kLookupCursor, "user_name = :zor_user", "",
                           {{"zor_user", Value(rtrim(xdiaryuser))}});
    if (runtime::WorkArea* wa = cx.db.area(kLookupCursor)) {
        if (n > 0) {
            wa->goTop();
            out = trim(wa->get("jayexname").text());
        }
        cx.db.close(kLookupCursor);
    }
    return out;
}

// Gives two results: the room's board name is returned and its clip list goes into `xroomaudio`.
std::string getjayexroom(Context& cx, std::string_view xroom, std::string& xroomaudio) {
    // Cleared before the first way out, so a caller never sees a list left from an earlier room.
    xroomaudio.clear();
    if (trim(xroom).empty()) return {};
    runtime::SelectedAreaGuard keep(cx.db);
    std::string out;
    int n = selectOrMinusOne(cx, "jayexroom, jayexaudio", "room", "CURSOR", kLookupCursor, "room = :zor_room", "",
                           {{"zor_room", Value(rtrim(xroom))}});
    if (runtime::WorkArea* wa = cx.db.area(kLookupCursor)) {
        if (n > 0) {
            wa->goTop();
            out = trim(wa->get("jayexroom").text());
            xroomaudio = trim(wa->get("jayexaudio").text());
        }
        cx.db.close(kLookupCursor);
    }
    return out;
}

// All or nothing: a number with one clip missing would be heard as another number, so the result
// is then empty and the caller shows its notice.
std::string buildaudio(const std::string& xlocation, long xticketno) {
    try {
        const std::string folder = runtime::withSlash(xlocation);
        std::string out;
        auto clips = numberClips(folder, xticketno);
        if (clips.empty()) return {};
        for (const auto& clip : clips) {
            // Clips are appended in speaking order; for 47 that is the contents of "40.mp3"
            // followed by "7.mp3".
            auto bytes = readWhole(folder + clip);
            if (!bytes) return {};
            out += *bytes;
        }
        return out;
    } catch (...) {
        // Running out of memory or a file error becomes the same empty answer as a missing clip,
        // so the call itself goes on without this sound.
        return {};
    }
}

// Names the clips for the display in place of reading them. A missing file does not empty the
// result as in buildaudio; the folder is consulted only to prefer a recording of a larger piece.
std::string buildaudiostr(const std::string& xlocation, long xticketno) {
    try {
        const std::string folder = runtime::withSlash(xlocation);
        const long n = xticketno;
        auto has = [&](long k) { return regularFile(folder + std::to_string(k) + ".mp3"); };
        auto s = [](long k) { return std::to_string(k); };
        // Up to 20 and for whole tens the number is named even without a file: 15 gives "15".
        if (has(n) || n <= 20 || (n < 100 && n % 10 == 0)) return s(n);
        // 47 gives "40,7" when there is no recording of 47.
        if (n < 100) return s(n / 10 * 10) + "," + s(n % 10);
        if (n < 1000) {
            const long h = n / 100, r = n % 100;
            if (r == 0) return s(h) + ",hundred";
            // 347 begins "300" when that recording exists, otherwise "3,hundred"; here the word is
            // the clip "hundred", where numberClips uses "100.mp3".
            std::string out = has(h * 100) ? s(h * 100) : s(h) + ",hundred";
            out += ",and,";
            // The remainder may have a recording too: with one of 47 the text ends "and,47",
            // without it "and,40,7".
            if (r <= 20 || r % 10 == 0 || has(r))
                out += s(r);
            else
                out += s(r / 10 * 10) + "," + s(r % 10);
            return out;
        }
        std::string out;
        // From 1000 on digit by digit, so 1204 gives "1,2,0,4".
        for (char d : s(n)) {
            if (!out.empty()) out += ',';
            out += d;
        }
        return out;
    } catch (...) {
        return {};
    }
}

// Answers true in every case but a failed type 3 call: also when the user declines, when the
// client is not to be called, and after an error box of the file outputs.
bool callpatient(Context& cx, std::string_view xclientname, std::string_view xclientno, std::string_view xdiaryuser,
                 std::string_view xroom, long xticketno, std::string_view xdepartment) {
    runtime::ProcFrame frame(cx.db, "CALLPATIENT");
    runtime::SelectedAreaGuard keep(cx.db);

    // 1. The client's call settings; a walk-in without a number is called
    // under the name given.
    const CallClient c = readCallClient(cx, xclientname, xclientno);
    const std::string note = trim(c.callnote);

    // 2. What to do.
    if (!cx.g.gusejayex) {
        // With the display switched off the note is shown for clients not marked to be called; a
        // marked client's note is not shown here.
        if (!c.call && !note.empty()) OKbox(cx, std::string(kNoteHeading) + "\r\r" + note);
        return true;
    }
    if (!c.call) {
        if (!note.empty())
            OKbox(cx, std::string(kNotCalledNote) + "\r\r" + kNoteHeading + "\r\r" + rtrim(c.callnote));
        return true;
    }
    const int type = cx.g.gjxdisptype;
    if (type < 0 || type > 3) {
        // A display type this system cannot serve: say so rather than ask
        // and then send nothing.
        OKbox(cx, "Cannot call Client on display board. Please call Client yourself. (the display type " +
                      std::to_string(type) + " is not known)");
        return true;
    }

    // 3. Confirmation.
    if (!okcancbox(cx, std::string(kAskCall) + (note.empty() ? "" : "\r\r" + note))) return true;

    // 4. Ticket text.
    CallOutput o;
    o.ticketno = xticketno;
    o.numberText = std::to_string(xticketno);
    o.department = std::string(xdepartment);
    // Ticket 0 is what getticketno answers when it issued none, so no counter is looked up and the
    // client is called by name.
    if (xticketno != 0 && cx.db.tableExists("ticketno")) {
        // Declared outside the guarded body: if the lookup fails it stays empty, and the call
        // falls back to the name.
        std::optional<Counter> counter;
        cx.db.guard("CALLPATIENT", 4, [&] {
            if (auto rowid = chooseTicketCounter(cx, xroom, xdepartment)) counter = readCounter(cx, *rowid);
        });
        // A line set here makes the name step below pass over, so a counter that calls by number
        // keeps the client's name, reference and client number off the display.
        if (counter && counter->callbyno) {
            const std::string prefix = trim(counter->callprefix);
            // Without a prefix the number stands alone and `ticketClips` stays empty, which makes
            // the call silent for display types 2 and 3.
            if (!prefix.empty()) {
                o.displayLine = prefix + " " + o.numberText;
                o.ticketHeader = prefix;
                o.ticketClips = trim(counter->audio);
            } else {
                o.displayLine = o.numberText;
            }
        }
    }

    // 5. Name.
    if (o.displayLine.empty()) {
        // The client's own `callname` comes before a name composed by the format `gjxname1`.
        if (cx.g.gjxname) {
            const std::string callname = trim(c.callname);
            o.displayLine = !callname.empty()
                                ? upper(callname)
                                : jayexNameLine(cx.g.gjxname1, c.title, c.firstname, c.surname, c.salutation);
        }
        // The parts are joined with a blank and trimmed, so a part that is missing or switched off
        // leaves none behind. "MR SMITH" with reference "R7" and client number "1234567" becomes
        // "MR SMITH R7 12345".
        if (cx.g.gjxref) o.displayLine = trim(o.displayLine + " " + c.ref);
        if (cx.g.gjxclno) o.displayLine = trim(o.displayLine + " " + std::string(xclientno.substr(0, 5)));
    }

    // 6. Board text and second line.
    const std::string userName = getjayexname(cx, xdiaryuser);
    // This call also fills `o.roomAudio`, so it has to come before the outputs, which decide on
    // sound by it.
    o.roomName = getjayexroom(cx, xroom, o.roomAudio);
    // The text file uses the board text and the demo form the second line; the page and the
    // message are built from the separate fields.
    o.boardText = callBoardText(o.displayLine, xclientno, userName, o.roomName);
    o.secondLine = callSecondLine(userName, o.roomName);

    // 7. Output.
    if (istartsWith(cx.g.currentdatabase, "demodata")) {
        // Demo data sends nothing to a display: the form stands in for it, and without a host the
        // box alone is shown.
        if (cx.host) cx.host->openform("jayexdemo", {Value(o.displayLine), Value(o.secondLine)});
        OKbox(cx, kCalled);
        return true;
    }
    // The type was checked to lie between 0 and 3 before the question was asked, so the default
    // case is type 3.
    switch (type) {
        case 0:
        case 1: callByTextFile(cx, o); return true;
        case 2: callByPage(cx, o); return true;
        default: return callByMessage(cx, o);
    }
}

}  // namespace zor
