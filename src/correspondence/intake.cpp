// Adding a dropped file to the document library.
#include "correspondence/intake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "correspondence/letter_files.h"
#include "correspondence/mail_send.h"
#include "records/contacts.h"
#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "foundation/rights.h"
#include "foundation/tables.h"
#include "foundation/audit.h"
#include "runtime/files.h"
#include "runtime/memvars.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

namespace fs = std::filesystem;

namespace {

// The characters removed from a file's name in the first name tried.
constexpr std::string_view kFirstNameDropped = "\\/?,.;:@!\"\xc2\xa3$%^&*()_=+~#'";
// The characters Windows forbids in file names, removed from later names.
constexpr std::string_view kWindowsForbidden = "\\/:*?\"<>|";

// Works byte by byte on UTF-8 text and drops control characters whatever the list holds. With the
// first-name list, "Scan (2).old" becomes "Scan 2old".
std::string without(std::string_view text, std::string_view dropped) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The pound sign is two bytes in UTF-8.
        if (text.compare(i, 2, "\xc2\xa3") == 0 && dropped.find("\xc2\xa3") != std::string_view::npos) {
            ++i;
            continue;
        }
        // Bytes from 0x80 up belong to multi-byte characters and are kept. Without the range test
        // the two bytes of the pound sign in the list would each match on their own and tear other
        // characters apart.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || (c < 0x80 && dropped.find(text[i]) != std::string_view::npos)) continue;
        out += text[i];
    }
    return out;
}

// Pads with zeros, so 7 gives "00007"; the buffer has room for seven digits.
std::string fivedigits(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%05d", n);
    return b;
}

// Copies `from` into a new file `to`, made exclusively. Answers 1 copied, 0
// the name is taken, -1 failed.
int copyExclusive(const std::string& from, const std::string& to) {
    // The target is opened before the source, so a taken name is reported without the source being
    // touched. O_EXCL makes the check and the creation one step, which is what lets the caller try
    // names in turn without overwriting a file.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) return errno == EEXIST ? 0 : -1;
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A read of zero bytes is the end of the file and counts as success; a negative count
            // is a failure.
            ok = n == 0;
            break;
        }
        // A write may take fewer bytes than asked, so the rest of the block is offered again until
        // all of it is out.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
    }
    if (in >= 0) ::close(in);
    // Closing can report a write error that was held back until then, so it decides the result
    // too. A failed copy is removed again, which keeps half a file from standing under a name that
    // later calls would see as taken.
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok ? 1 : -1;
}

// The path of `file` relative to `folder` when it lies inside it (by
// resolved path parts), else nullopt.
std::optional<fs::path> inside(const fs::path& folder, const fs::path& file) {
    // Both paths are resolved first, so links and ".." parts cannot make a file look inside or
    // outside when it is not. Parts that need not exist yet are accepted. A path that cannot be
    // resolved counts as outside.
    std::error_code ec;
    fs::path f = fs::weakly_canonical(folder, ec);
    if (ec) return std::nullopt;
    fs::path p = fs::weakly_canonical(file, ec);
    if (ec) return std::nullopt;
    auto fi = f.begin(), pi = p.begin();
    for (; fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;
        if (pi == p.end() || *fi != *pi) return std::nullopt;
    }
    fs::path rel;
    for (; pi != p.end(); ++pi) rel /= *pi;
    // The folder itself leaves nothing over and so does not count as lying inside.
    if (rel.empty()) return std::nullopt;
    return rel;
}

// Looks only at the first column of the named memory array and compares exactly. An array that
// does not exist gives false.
bool listed(const Context& cx, const char* array, const std::string& value) {
    const auto* a = cx.db.vars.findArray(array);
    if (!a) return false;
    for (const auto& row : *a)
        if (!row.empty() && textEqualsExact(row[0].text(), value)) return true;
    return false;
}

}  // namespace

// Runs in a fixed order: rights, kind of file, existence, placing the file in the documents
// folder, the doclib row, and then the sync row where it applies. The file is placed first because
// the row records the name it finally got. Since true is also returned when the row fails, callers
// have to read xaddedadoc to know whether a document was added.
bool adddocumentlibraryrecord(Context& cx, const std::string& xafile, DocLibCall& call) {
    runtime::ProcFrame frame(cx.db, "ADDDOCUMENTLIBRARYRECORD");
    // The text is kept in xlogmessage even in silent mode, so a silent caller can still learn why
    // a file was refused.
    auto message = [&](const std::string& text) {
        call.xlogmessage = text;
        if (!call.xsilent) stopbox(cx, text);
    };
    const std::string caption = call.oform ? call.oform->caption() : "This Screen";
    const std::string formClient = call.oform ? call.oform->clientno() : "***";
    const std::string fileName = fs::path(xafile).filename().string();
    const std::string heading = trim(call.xheading).empty() ? trim(fileName) : call.xheading;

    // Silent: the rights test shows nothing either.
    if (!(call.xsilent ? menucheck(cx, "0104", "A") : securitycheck(cx, "0104", "A"))) {
        message("You do not have the necessary access rights to add documents to the Document Library.");
        deactIPERC(cx);
        return false;
    }
    if (xafile.find('.') == std::string::npos) {
        message("Cannot copy a folder to " + caption + ". Please copy files individually.");
        deactIPERC(cx);
        return false;
    }
    const std::string ext = upper(xafile.substr(xafile.rfind('.') + 1));
    if (std::string_view("EXE").find(ext) != std::string_view::npos) {
        message("Cannot add file of type \"" + ext + "\" to the Document Library.");
        return false;
    }
    if (!runtime::fileExists(xafile)) {
        message("The selected file could not be located.");
        return false;
    }
    // The caller's client number wins over the form's; with neither a number nor a form, the row
    // is filed under "***".
    const std::string clientno = trim(call.xclientno).empty() ? formClient : call.xclientno;
    const std::string docs = datasetfolder(cx) + "documents";

    std::string stored;
    std::string extraNote;
    // A file already in the documents folder is not copied; the row just points to it. The path is
    // stored relative to that folder with backslashes, so "letters/a.pdf" becomes "letters\a.pdf".
    if (auto rel = inside(docs, xafile)) {
        std::string r = rel->string();
        for (char& c : r)
            if (c == '/') c = '\\';
        stored = r;
    } else {
        runtime::makeFolders(docs);
        const std::string stem = fs::path(fileName).stem().string();
        const std::string clientPart = barename(trim(clientno));
        // The first name uses the cleaned stem and an upper-case extension, while later ones use
        // the whole file name with only the forbidden characters taken out. With client part "12",
        // "My.scan.pdf" is tried as "12-00001-Myscan.PDF" and then as "12-00002-My.scan.pdf".
        std::string name = clientPart + "-00001-" + without(stem, kFirstNameDropped) + "." + ext;
        int counter = 1;
        int copied = copyExclusive(xafile, docs + "/" + name);
        // Only a taken name leads to another try; a real copy error ends the loop at once. The
        // last counter tried is 99998, after which copied is still 0 and the failure message
        // follows.
        while (copied == 0) {
            if (++counter >= 99999) break;
            name = clientPart + "-" + fivedigits(counter) + "-" + without(fileName, kWindowsForbidden);
            copied = copyExclusive(xafile, docs + "/" + name);
        }
        if (copied != 1) {
            message("The file \"" + name +
                    "\" could not be copied to the Documents folder. Please make sure that the file is not open "
                    "elsewhere and try again.");
            return false;
        }
        stored = name;
        extraNote = "Original Image renamed from " + fileName + " to " + name;
    }

    std::string notes = trim(call.xnotes).empty() ? "Document added via drag/drop to " + caption + "." : call.xnotes;
    // The rename note is added to the caller's own notes as well as to the default text, and only
    // when the file was copied in.
    if (!extraNote.empty()) notes += "\r" + extraNote;
    std::string practitioner;
    // A user who is a listed practitioner is recorded as such. Otherwise the practitioner of the
    // current cclient row is taken, and the value stays empty when there is no such row or field.
    if (listed(cx, "apractitioner", cx.g.uname)) {
        practitioner = cx.g.uname;
    } else if (runtime::WorkArea* cc = cx.db.area("cclient"); cc && !cc->eof() && cc->field("practitner")) {
        practitioner = trim(cc->get("practitner").text());
    }
    using runtime::Value;
    // The key is made before the insert because the sync row below has to name the same document.
    const std::string key = uniqueid(cx);
    const int inserted = dosqlinsert(cx, "doclib",
                                     {{"practitner", Value(practitioner)},
                                      {"clientno", Value(clientno)},
                                      {"date", Value(cx.db.clock().today())},
                                      {"heading", Value(heading)},
                                      {"notes", Value(notes)},
                                      {"sourcefile", Value(stored)},
                                      {"treatid", Value(call.xtreatid)}},
                                     "docindex", key);
    // Starts as true so that a data set without the sync server is not reported as a failure.
    bool audited = true;
    if (inserted == 1 && runtime::fileExists(cx.g.currentdatafolder + "zor4-sync-server.exe")) {
        // The sync server's row naming the stored file, on the table's work area.
        audited = cx.db.tryStep([&] {
            bool wasused = true;
            opendbf(cx, wasused, "doclib");
            // Closes doclib when the step ends, also when the audit call throws, but only if this
            // step opened it. A table that was already in use stays open for its user.
            struct Close {
                Context& cx;
                bool wasused;
                ~Close() {
                    if (!wasused) closedbf(cx, "doclib");
                }
            } close{cx, wasused};
            dosqlupdateaudit(cx, "DOCUMENT", trim(clientno), "DOCLIB", key, stored);
        });
    }
    if (inserted != 1 || !audited) {
        message("There was a problem adding the document to the Document Library.");
    } else {
        call.xaddedadoc = true;
    }
    return true;
}

namespace {

std::string timeText(const EmlTime& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
    return b;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
    return out;
}

// Gives an empty string when cclient is not open, has no current row or lacks the field, so
// callers need no checks of their own.
std::string cclientField(Context& cx, const char* field) {
    runtime::WorkArea* cc = cx.db.area("cclient");
    if (!cc || cc->eof() || !cc->field(field)) return {};
    return trim(cc->get(field).text());
}

}  // namespace

std::string emailHeaderSummary(const EmlMessage& m) {
    std::string out;
    std::vector<std::string> rec;
    for (const auto& r : m.recipients) rec.push_back(r.name + " <" + r.address + ">");
    if (!rec.empty()) out += "Recipients: " + joined(rec, ", ") + "\r";
    if (!trim(m.cc).empty()) out += "CC: " + trim(m.cc) + "\r";
    if (!m.senton.empty()) out += "Sent At: " + timeText(m.senton) + "\r";
    if (!m.receivedtime.empty()) out += "Received At: " + timeText(m.receivedtime) + "\r";
    if (!m.subject.empty()) out += "Subject: " + m.subject + "\r";
    if (!m.attachments.empty()) out += "Attachments: " + joined(m.attachments, ", ") + "\r";
    if (!m.categories.empty()) out += "Category: " + m.categories + "\r";
    if (m.size > 0) {
        char b[40];
        // A kilobyte is 1000 bytes here, so a size of 2500 is shown as "2.50Kb".
        std::snprintf(b, sizeof b, "%.2f", static_cast<double>(m.size) / 1000.0);
        out += std::string("Size: ") + b + "Kb\r";
    }
    // This last line is written even when no sender is known, and it has no CR after it.
    out += "Sent By: ";
    if (!m.sendername.empty()) out += m.sendername;
    if (!m.senderemailaddress.empty()) out += " <" + m.senderemailaddress + ">";
    if (!m.senderemailtype.empty()) out += " via: " + m.senderemailtype;
    return out;
}

// Builds the whole activity row first and inserts it in one call. The client type decides three
// things together: the column that takes xclientno, the addressee code and where the full name is
// looked up. For any type other than "3rdparty" the name comes from the current cclient row, not
// from xclientno.
int addoutlookemailactivity(Context& cx, const std::string& xclientno, const EmlMessage* item,
                            const std::string& xclienttype, const std::string& xtreatid) {
    runtime::ProcFrame frame(cx.db, "ADDOUTLOOKEMAILACTIVITY");
    if (!item) {
        OKbox(cx, "Could not find Outlook E-Mail to add.");
        return -1;
    }
    using runtime::Value;
    std::vector<std::string> emails;
    for (const auto& r : item->recipients) emails.push_back(trim(r.address));
    const std::string html = trim(item->htmlbody);
    // The HTML body is used only when it is not blank and bodyIsHtml accepts it; otherwise the
    // plain body is stored.
    const std::string text = !html.empty() && bodyIsHtml(html) ? html : trim(item->body);
    const bool thirdParty = xclienttype == "3rdparty";
    const std::string practitioner =
        listed(cx, "apractitioner", cx.g.uname) ? cclientField(cx, "practitner") : "{All Practitioners}";
    const runtime::Date received =
        runtime::Date::fromYmd(item->receivedtime.year, item->receivedtime.month, item->receivedtime.day);
    // Stays empty when the message has no receiving time, so that no false midnight is recorded.
    char duetime[16] = "";
    if (!item->receivedtime.empty())
        std::snprintf(duetime, sizeof duetime, "%02d:%02d:%02d", item->receivedtime.hour, item->receivedtime.minute,
                      item->receivedtime.second);
    UpdateList row = {
        {"type", Value("E-MAIL")},
        {"subject", Value("RCVD: " + trim(item->subject))},
        {"text", Value(text)},
        {thirdParty ? "contactid" : "clientno", Value(xclientno)},
        {"addressee", Value(thirdParty ? 2.0 : 1.0)},
        {"fullname", Value(thirdParty ? get3rdparty(cx, xclientno) : cclientField(cx, "fullname"))},
        {"user", Value(cx.g.uname)},
        {"practitner", Value(practitioner)},
        {"email", Value(joined(emails, "; "))},
        // The copy-address field holds 50 characters; the summary has the whole text.
        {"emailcc", Value(trim(item->cc).substr(0, 50))},
        {"outcome", Value("Copied in from Outlook")},
        {"completed", Value(cx.db.clock().today())},
        {"compinits", Value(cx.g.uinitials)},
        {"duedate", Value(received)},
        {"duetime", Value(std::string(duetime))},
        {"notes", Value(emailHeaderSummary(*item))},
        {"ontasklist", Value(true)},
        {"treatid", Value(xtreatid)},
    };
    return dosqlinsert(cx, "activity", row, "actindex", uniqueid(cx));
}

// The text and the files of a drop are handled one after the other, so a drop that offers both
// goes through both parts. The e-mail part checks right 0306 and the file part right 0104. A
// refused right returns false at once, while declining a question is not a refusal and does not
// end in false.
bool oledragdrop(Context& cx, DropForm* oform, const DropData* data) {
    runtime::ProcFrame frame(cx.db, "OLEDRAGDROP");
    if (!oform || !data) return false;
    const bool thirdParty = oform->name() == "contactlog" && oform->is3rdparty();
    // Without a host there is no contact to ask for, so a third-party drop then ends in the
    // request to select one.
    const std::string contactid = thirdParty && cx.host ? trim(cx.host->contactid()) : "";
    if (thirdParty && contactid.empty()) {
        OKbox(cx, "Please select a Third Party first.");
        return false;
    }
    const bool treatment = istartsWith(upper(oform->name()), "TREATMENT");
    const std::string caption = oform->caption();

    if (data->text || data->textFails) {
        std::string text;
        if (data->textFails) {
            stopbox(cx, "There was a problem copying e-mails. Please check and try again.");
        } else {
            text = *data->text;
        }
        const std::string first = text.substr(0, text.find_first_of("\r\n"));
        // The dropped text serves only to recognise e-mails by the column headings in its first
        // line; the messages themselves come from the host. "Task Subject" marks a list of tasks,
        // which is left alone. After a failed read the text is empty and the test fails by itself.
        if (first.find("Subject") != std::string::npos && first.find("Task Subject") == std::string::npos) {
            if (!securitycheck(cx, "0306", "A")) return false;
            std::vector<EmlMessage> items = cx.host ? cx.host->outlookselection() : std::vector<EmlMessage>{};
            const int n = static_cast<int>(items.size());
            bool go = true;
            if (n > 1)
                go = messagebox(cx, "Copy " + std::to_string(n) + " Outlook e-mails into " + caption + "?",
                                ui::kYesNo | ui::kIconQuestion | ui::kDefaultSecond) == ui::kYes;
            if (go) {
                actIPERC(cx, "Copying e-mails. Please check Outlook for Security Prompts!");
                bool added = false;
                const bool support = istartsWith(upper(caption), "SUPPORT CALL LOG");
                for (int i = 0; i < n; ++i) {
                    // The item is counted as done before the work on it starts, so the first of
                    // four shows 25.
                    updPERC(cx, (i + 1) * 100.0 / n);
                    const EmlMessage& item = items[static_cast<std::size_t>(i)];
                    // Third-party e-mails all go to the contact read at the start and skip the
                    // client, support and attachment steps.
                    if (thirdParty) {
                        addoutlookemailactivity(cx, contactid, &item, "3rdparty");
                        continue;
                    }
                    const std::string treatid = treatment ? oform->treatid() : "";
                    std::string clientno;
                    if (support) {
                        // In a support log the client number comes from the entry the host made,
                        // not from the form. Answering No leaves that entry in place and only
                        // skips the copy to the client log.
                        auto r = cx.host ? cx.host->addsupportentry(item) : std::nullopt;
                        if (!r || r->first < 0) stopbox(cx, "Could not add Support Call details");
                        if (r) clientno = r->second;
                        if (!yesnobox(cx, "Would you like to add the e-mail record to the Client Log?")) continue;
                    } else {
                        clientno = oform->clientno();
                    }
                    // A message with attachments is handed to the host whole, and no activity is
                    // inserted here, so it does not count towards added. The progress display is
                    // taken down before the host gets control.
                    if (!item.attachments.empty()) {
                        deactIPERC(cx);
                        if (cx.host) cx.host->dragdropoutlook(item, clientno, treatid);
                        continue;
                    }
                    if (addoutlookemailactivity(cx, clientno, &item, "client", treatid) <= 0)
                        stopbox(cx, "Could not copy e-mail to " + caption + ".");
                    else
                        added = true;
                }
                if (added) oform->refresh();
                deactIPERC(cx);
            }
        }
    }

    if (data->files || data->filesFails) {
        if (thirdParty) {
            OKbox(cx, "Cannot copy documents to the Third Party Log.");
            return true;
        }
        if (data->filesFails) {
            stopbox(cx, "There was a problem copying files. Please check and try again.");
            return true;
        }
        // This check comes before the question and the progress display, so a user without the
        // right sees neither. Each file is tested again in adddocumentlibraryrecord.
        if (!securitycheck(cx, "0104", "A")) return false;
        const auto& files = *data->files;
        if (files.size() > 1 &&
            !yesnobox(cx, "Copy " + std::to_string(files.size()) + " files into the Document Library?"))
            return true;
        const std::string treatid = treatment ? oform->treatid() : "";
        actIPERC(cx, "Copying documents to the Document Library.");
        bool addedAny = false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            updPERC(cx, (i + 1) * 100.0 / static_cast<double>(files.size()));
            // A fresh call record for each file keeps the added flag and message of one file from
            // carrying over to the next. Its client number is left empty, which means the form's
            // client is used.
            DocLibCall call;
            call.oform = oform;
            call.xtreatid = treatid;
            adddocumentlibraryrecord(cx, files[i], call);
            addedAny = addedAny || call.xaddedadoc;
        }
        // The form is refreshed once after the last file, and only when at least one row was
        // added.
        if (addedAny) oform->refresh();
        deactIPERC(cx);
    }
    return true;
}

}  // namespace zor
