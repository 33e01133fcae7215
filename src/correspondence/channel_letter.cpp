// The letter channel (see channel_letter.h).
#include "correspondence/channel_letter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "correspondence/activity_records.h"
#include "correspondence/docx_document.h"
#include "correspondence/labels.h"
#include "correspondence/letter.h"
#include "correspondence/letter_files.h"
#include "correspondence/layouts.h"
#include "correspondence/merge_services.h"
#include "correspondence/pdfdocs.h"
#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/dataenv.h"
#include "foundation/dencrypt.h"
#include "foundation/host.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "foundation/rights.h"
#include "foundation/tables.h"
#include "platform/converter.h"
#include "platform/word_documents.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "schema/layouts.h"

namespace zor {

using runtime::Value;

namespace {

namespace fs = std::filesystem;

constexpr const char* kWork = "cactivity";

Value workField(Context& cx, std::string_view name) {
    runtime::WorkArea* wa = cx.db.area(kWork);
    return wa && !wa->eof() ? wa->get(name) : Value();
}

// The timer interval noted by the processing, set back on the letter's
// failure exits (the working folder never changes here).
void setBack(Context& cx, const ActivityRun& run) {
    if (cx.host && run.timerInterval) cx.host->setTimerinterval(*run.timerInterval);
}

// The "could not be started" box of the clinic's word processor.
void notStarted(Context& cx, bool makingLetter) {
    if (cx.g.gwordapp == "wps")
        stopbox(cx, makingLetter ? kOfficeWriterNotStarted : kWriterNotStarted);
    else
        stopbox(cx, kWordNotStarted);
}

void documentMissing(Context& cx, const std::string& shown) {
    OKbox(cx, std::string(kLetterDocumentMissing) + "\r\r" + shown + "\r\r" + kLetterCheckAccess);
}

// The clinic's word-processor password, deciphered ("" when none is set).
std::string wordPassword(Context& cx) {
    auto v = cx.db.vars.find("wordpwd");
    if (!v || blank(v->text())) return {};
    return DENCRYPT(cx, v->text());
}

// Prints a document file through the converter and the current printer,
// telling a converter that cannot start from a refused job. Answers true
// when printed.
bool printDocument(Context& cx, const std::string& path, const std::string& password, bool makingLetter) {
    if (!cx.converter) {
        notStarted(cx, makingLetter);
        return false;
    }
    Status s = printWordDocument(cx, path, password, fs::path(path).filename().string());
    if (s) return true;
    if (s.code() == platform::kConverterNotStarted)
        notStarted(cx, makingLetter);
    else
        stopbox(cx, kLetterNotPrinted);
    return false;
}

// A private folder (mode 0700) removed with its files when it ends.
class PrivateFolder {
public:
    PrivateFolder() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        std::string templ = ((ec ? fs::path("/tmp") : base) / "zor-letter-XXXXXX").string();
        if (mkdtemp(templ.data())) path_ = templ;
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Copies `from` into a new file `to` that must not exist yet (and is no
// link), so a letter already there is never overwritten. Answers whether
// the whole file was copied; a failed copy leaves no file behind.
bool copyExclusively(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

// The file a stored document value names: below `letters` as stored, else
// in the month folder that its record id names.
std::string storedDocumentFile(Context& cx, const std::string& document) {
    std::string path = datasetfile(cx, "letters\\" + document);
    if (runtime::fileExists(path)) return path;
    const std::string month = letterMonthFromName(document);
    if (!month.empty()) {
        path = datasetfile(cx, "letters\\" + month + "\\" + document);
        if (runtime::fileExists(path)) return path;
    }
    return {};
}

// The file name without its folder and extension.
std::string stemOf(const std::string& name) {
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    return fs::path(n).stem().string();
}

// A document the activity holds, printed again.
bool reprint(Context& cx, const std::string& document) {
    if (!securitycheck(cx, "0305", "P")) return false;
    const std::string file = storedDocumentFile(cx, document);
    if (file.empty()) {
        documentMissing(cx, datasetfolder(cx) + "Letters\\" + document);
        return false;
    }
    return printDocument(cx, file, wordPassword(cx), false);
}

// A letter text printed through the letter layout for the one row of
// `mail`, whose text the letter text routine merges for the row's client
// and contact while the row's own text is empty.
bool printLetterText(Context& cx, const std::string& text) {
    if (!securitycheck(cx, "0305", "P")) return false;
    runtime::SelectedAreaGuard keep(cx.db);
    if (cx.db.used("mail")) cx.db.close("mail");
    runtime::Structure fields{runtime::FieldDef{"clientno", 'C', 11, 0}, runtime::FieldDef{"contactid", 'C', 22, 0},
                              runtime::FieldDef{"lettertext", 'M', 0, 0}};
    runtime::WorkArea& mail = cx.db.createCursor("mail", fields);
    mail.append({{"clientno", workField(cx, "clientno")},
                 {"contactid", workField(cx, "contactid")},
                 {"lettertext", Value::memo("")}});
    cx.db.vars.set("lettertext", Value::memo(text));
    struct Cleanup {
        Context& cx;
        ~Cleanup() {
            cx.db.vars.release("lettertext");
            closeIfUsed(cx, "mail");
        }
    } cleanup{cx};
    // The layout's text box is the row's `lettertext`: the text the letter
    // text routine gives for the row is put there before the layout prints.
    const std::string merged = lettertext(cx, false, false);
    cx.db.select("mail");
    cx.db.selectedArea().replace("lettertext", Value::memo(merged));
    const std::string layout =
        cx.g.currentdatafolder + cx.g.currentdatabase + "formats/" + schema::kLetterLayoutFile;
    Status s = printLayout(cx, layout, "Letter");
    if (!s) {
        stopbox(cx, kLetterNotPrinted);
        return false;
    }
    return true;
}

// A new letter made from the template's document. Answers whether it
// printed; `stored` gets the document value to keep.
bool makeLetter(Context& cx, ActivityRun& run, const LetterChannelOptions& options, const std::string& templateDoc,
                std::string& stored) {
    if (!securitycheck(cx, "0305", "P")) return false;

    const runtime::Date today = cx.db.clock().today();
    const std::string monthName = std::to_string(today.year()) + "-" + (today.month() < 10 ? "0" : "") +
                                  std::to_string(today.month());
    const std::string letters = runtime::withSlash(datasetfile(cx, "letters"));
    std::string monthFolder = datasetfile(cx, "letters\\" + monthName);
    const bool inMonth = runtime::makeFolders(monthFolder);
    const std::string folder = inMonth ? monthFolder + "/" : letters;

    const std::string templ = datasetfile(cx, "standardletters\\" + templateDoc);
    if (!runtime::fileExists(templ)) {
        documentMissing(cx, datasetfolder(cx) + "StandardLetters\\" + templateDoc);
        return false;
    }

    const std::string newName = barename(trim(workField(cx, "clientno").text())) + "-" + barename(stemOf(templateDoc)) +
                                " (" + uniqueid(cx) + ").doc";
    const std::string file = folder + newName;
    stored = inMonth ? monthName + "\\" + newName : newName;
    if (!copyExclusively(templ, file)) {
        stopbox(cx, kLetterCreateFailed);
        return false;
    }

    if (!cx.converter) {
        notStarted(cx, true);
        return false;
    }
    const std::string password = wordPassword(cx);
    Result<platform::DocxDocument> doc = platform::openWordDocument(file, password, cx.converter);
    if (!doc) {
        if (doc.status().code() == platform::kConverterNotStarted)
            notStarted(cx, true);
        else
            stopbox(cx, kLetterOpenFailed);
        return false;
    }

    // The merge, for the client with no contact.
    for (const char* name : {"telephone", "email", "emailcc"}) run.mc.vars.set(name, Value(std::string()));
    buildclientcontext(cx, run, true);
    DocxMergeDocument merged(doc.value());
    resolvewordmergefields(cx, run.mc, merged);

    Status saved = options.save ? options.save(doc.value(), file, password)
                                : platform::saveWordDocument(doc.value(), file, password);
    if (saved) return printDocument(cx, file, password, true);

    // A failed save: the copy still lacks its merge, so it goes and the
    // activity names no document; the merged letter prints from a private copy.
    stopbox(cx, kLetterSaveFailed);
    std::error_code ec;
    fs::remove(file, ec);
    stored.clear();
    PrivateFolder work;
    if (!work.ok()) {
        stopbox(cx, kLetterNotPrinted);
        return false;
    }
    const std::string copy = work.file(fs::path(newName).stem().string() + ".docx");
    if (!doc->save(copy)) {
        stopbox(cx, kLetterNotPrinted);
        return false;
    }
    return printDocument(cx, copy, "", true);
}

}  // namespace

std::string letterMonthFromName(const std::string& document) {
    if (document.size() < 21) return {};
    const std::string year = document.substr(document.size() - 21, 4);
    const std::string month = document.substr(document.size() - 17, 2);
    return year + "-" + month;
}

ChannelResult letterchannel(Context& cx, ActivityRun& run) { return letterchannel(cx, run, LetterChannelOptions{}); }

ChannelResult letterchannel(Context& cx, ActivityRun& run, const LetterChannelOptions& options) {
    runtime::ProcFrame frame(cx.db, "LETTERCHANNEL");
    runtime::SelectedAreaGuard keep(cx.db);
    const std::string lettername = rtrim(workField(cx, "lettername").text());
    std::string document = trim(workField(cx, "document").text());
    const std::string clientno = trim(workField(cx, "clientno").text());

    // 1. Nothing to print from.
    if (blank(lettername) && document.empty()) return {};

    // 2. The letter text and the template's values.
    std::string text = workField(cx, "text").text();
    std::string templateDoc;
    bool templateLabel = false;
    if (!blank(lettername) && document.empty() && blank(text)) {
        auto t = selectRows(cx, "letter, document, printlabel", "atemplate", "templname = :zor_name", "rowid",
                            {{"zor_name", Value(lettername)}});
        if (t && !t->empty()) {
            templateDoc = trim(t->front()[1].text());
            templateLabel = t->front()[2].logical();
            if (templateDoc.empty()) text = t->front()[0].text();
        }
    }

    // 3. The address label.
    bool printed = false;
    bool plabel = workField(cx, "plabel").logical();
    std::string notes = workField(cx, "notes").text();
    if (templateLabel || plabel) {
        runtime::SelectedAreaGuard keepLabel(cx.db);
        if (printlabel(cx, clientno, true)) {
            plabel = true;
            printed = true;
            const runtime::DateTime now = cx.db.clock().now();
            notes += "Address Label Printed " + runtime::toBritish(now.date) + " " + runtime::timeText(now) + " " +
                     cx.g.uinitials;
        }
    }

    // 4. The letter itself; a failure records nothing, the label included.
    bool failed = false;
    if (!document.empty())
        failed = !reprint(cx, document);
    else if (templateDoc.empty() && !blank(text))
        failed = !printLetterText(cx, text);
    else if (!templateDoc.empty())
        failed = !makeLetter(cx, run, options, templateDoc, document);
    if (failed) {
        setBack(cx, run);
        return {};
    }
    if (!document.empty() || !templateDoc.empty() || !blank(text)) printed = true;

    if (!printed) return {};

    // 5. Completed by the processing; the sync server's row first.
    if (!document.empty() && runtime::fileExists(cx.g.currentdatafolder + "zor4-sync-server.exe")) {
        bool wasused = true;
        if (opendbf(cx, wasused, "activity")) {
            struct Close {
                Context& cx;
                bool wasused;
                ~Close() {
                    if (!wasused) closedbf(cx, "activity");
                }
            } close{cx, wasused};
            dosqlupdateaudit(cx, "LETTER", clientno, "ACTIVITY", run.actindex, document);
        }
    }
    ChannelResult result;
    result.kind = ChannelResult::Kind::Completed;
    result.outcome = activity::kLetterPrinted;
    result.fields = {{"text", Value::memo(text)},
                     {"document", Value(document)},
                     {"notes", Value::memo(notes)},
                     {"plabel", Value(plabel)}};
    return result;
}

}  // namespace zor
