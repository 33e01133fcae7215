// The letter channel of the activity processing: prints an address label
// when the template or the activity asks for one, and then one of three
// things:
//
//  - a word-processor document that the activity already holds (a path
//    below the data set's `letters` folder, or a bare name found there or in
//    the month folder its record id names) is printed again;
//  - a letter text (the activity's, or the template's when the template has
//    no document) is printed through the data set's letter layout, for the
//    one row of the letter cursor `mail` (clientno, contactid, lettertext);
//  - the template's document in `standardletters` is copied into the
//    month's letters folder ("<client>-<stem> (<record id>).doc", made
//    exclusively, so no file is ever overwritten), merged, saved (protected
//    by the clinic's deciphered `wordpwd` when one is set) and printed.
//
// Both word processors of `gwordapp` are stood in for by the document layer
// and the document converter (cx.converter) with the run's current printer
// (cx.printers): "starting the word processor" is having a converter, and a
// converter that cannot start gives the word processor's "could not be
// started" box. There is no print queue to wait for.
//
// Every box of this channel is shown in attended and unattended runs alike,
// and a failure writes nothing into the activity, which stays open as it
// was (a label printed before the failure is not recorded). A failed save
// still prints the merged letter; the unmerged copy is then removed and the
// activity's `document` stored empty, so it never names a letter that lacks
// its merge.
#pragma once

#include <functional>
#include <string>

#include "correspondence/activity_processing.h"
#include "platform/docx.h"
#include "runtime/status.h"

namespace zor {

struct Context;

struct LetterChannelOptions {
    // Saves the merged document (path, password); empty: platform::saveWordDocument.
    std::function<Status(platform::DocxDocument&, const std::string&, const std::string&)> save;
};

// The channel for the activity in the work copy `cactivity`. Completed
// with "Letter Printed" and the fields `text` (the letter text), `document`
// (the stored document value), `notes` (with the label line) and `plabel`
// when a label or a letter was printed; NotSent otherwise. When the data
// root holds `zor4-sync-server.exe` and the document value is not empty,
// the LETTER audit row (table ACTIVITY, the activity key, the value) is
// written before the channel answers.
ChannelResult letterchannel(Context& cx, ActivityRun& run, const LetterChannelOptions& options);
ChannelResult letterchannel(Context& cx, ActivityRun& run);

// The month folder ("yyyy-mm") that a bare document name made by this
// channel names through the date digits of its record id (its 21st to 18th
// characters from the end the year, the next two the month); "" when the
// name is too short.
std::string letterMonthFromName(const std::string& document);

inline constexpr const char* kLetterDocumentMissing = "The Word Document attached to this Letter cannot be found:";
inline constexpr const char* kLetterCheckAccess =
    "Please Check that you have access to this document location and try again.";
inline constexpr const char* kLetterCreateFailed =
    "An error was reported whilst trying to create your Word document. Please try again.";
inline constexpr const char* kLetterOpenFailed =
    "Microsoft Word has reported an error while trying to open the document. Please check the document and try "
    "again.";
inline constexpr const char* kLetterSaveFailed =
    "Microsoft Word has reported an error while trying to save the document. Please Switch to Microsoft Word try "
    "saving the document yourself.";
inline constexpr const char* kWordNotStarted =
    "Microsoft Word could not be started. Make sure that Word is properly installed on this PC and try again.";
inline constexpr const char* kWriterNotStarted =
    "KingSoft Writer could not be started. Make sure that KingSoft Office is properly installed on this PC and try "
    "again.";
inline constexpr const char* kOfficeWriterNotStarted =
    "KingSoft Office Writer could not be started. Make sure that KingSoft Office is properly installed on this PC "
    "and try again.";
// A print job that the printer refused (the word processor's own printing
// had no failure to report).
inline constexpr const char* kLetterNotPrinted =
    "The letter could not be printed. Please check your printer and try again.";

}  // namespace zor
