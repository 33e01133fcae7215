// File intake: a dropped file becomes an entry of the client's document
// library (`doclib`), copied into the data set's `documents` folder under a
// name that starts with the client number.
//
// Each candidate name is created exclusively, so a file that appears
// between the check and the copy is never overwritten (the next counter is
// taken); names after the first lose the characters Windows forbids in
// names, and no name can leave the documents folder. Whether a file already
// lies inside the documents folder is decided on its resolved path, part by
// part, so that "documentsold" is outside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/eml.h"

namespace zor {

struct Context;

// The form a drop landed on.
class DropForm {
public:
    virtual ~DropForm() = default;
    virtual std::string name() const = 0;
    virtual std::string caption() const = 0;
    virtual bool is3rdparty() const { return false; }
    virtual std::string clientno() const = 0;
    virtual std::string treatid() const { return {}; }
    virtual void refresh() {}
};

// The caller's variables adddocumentlibraryrecord reads and sets.
struct DocLibCall {
    std::string xclientno;          // "" = the form's
    std::string xnotes;             // "" = "Document added via drag/drop to <caption>."
    std::string xheading;           // "" = the file's name
    std::string xtreatid;
    bool xsilent = false;           // no boxes
    const DropForm* oform = nullptr;
    bool xaddedadoc = false;        // set true when the row was added
    std::string xlogmessage;        // the last message text
};

// Adds the file at `xafile` to the document library. False when the file
// is refused; true otherwise (also when the row could not be added).
bool adddocumentlibraryrecord(Context& cx, const std::string& xafile, DocLibCall& call);

// The data of a drop: format 1 (text) and format 15 (a list of files),
// each absent when the drop does not offer it; `*Fails` when reading it fails.
struct DropData {
    std::optional<std::string> text;
    bool textFails = false;
    std::optional<std::vector<std::string>> files;
    bool filesFails = false;
};

// Handles a drop on a log form: dragged e-mails (the mail client's
// selection, through cx.host) become E-MAIL activities, dropped files
// document library entries. False when refused before anything is copied.
bool oledragdrop(Context& cx, DropForm* oform, const DropData* odataobject);

// The header summary kept in the notes of an e-mail copied in: lines ending
// CR, each only when its value is present; times "dd/mm/yyyy hh:mm:ss".
std::string emailHeaderSummary(const EmlMessage& item);

// Copies one e-mail in as a completed E-MAIL activity of the client
// (`xclienttype` "client") or third party ("3rdparty"). Answers the
// insert's result (1 added, -1 not); -1 after the box "Could not find
// Outlook E-Mail to add." without an item.
int addoutlookemailactivity(Context& cx, const std::string& xclientno, const EmlMessage* emailobj,
                            const std::string& xclienttype = "client", const std::string& xtreatid = "");

}  // namespace zor
