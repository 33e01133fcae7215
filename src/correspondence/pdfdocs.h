// Documents to PDF: the PDF of one word-processor document, made beside it
// for the upload to the online document service.
//
// One route serves both word processors (`gwordapp` "word" and "wps"): the
// document converter (cx.converter, LibreOffice without a screen) exports
// the PDF itself. There is no PDF printer driver to check, no settings tool
// to run and no printer switch to wait for, so the boxes of those steps do
// not arise; the system's default printer is never touched.
#pragma once

#include <string>

#include "runtime/status.h"

namespace zor {

struct Context;

// printworddoctopdf: makes the PDF of `xworddoc` (its path up to the last
// "." followed by ".pdf") and answers its path, or "" when no PDF was made.
//  - an empty path or no file there: "", nothing shown;
//  - no "." in the path, or an extension contained in "EXE" (EXE, EX, XE, E,
//    X): a stop box, "";
//  - a PDF already there: Yes overwrites it, No makes a new copy named
//    "<stem> Printed dd-mm-yyyy hh-mm-ss.pdf" from the run's clock, Cancel
//    answers "" with nothing converted;
//  - a converter that cannot start: the "could not be started" stop box of
//    `gwordapp`, "";
//  - no PDF at the end: the upload OK box, and `created` set false on the
//    `documents` row whose `docindex` is exactly `xindex` (no other row).
std::string printworddoctopdf(Context& cx, const std::string& xworddoc, const std::string& xindex);

// Prints a word-processor document on the run's current printer: its PDF,
// made by the converter into a private folder (a protected document
// decrypted with `password` first, "" when none), is sent to the printer
// seam under `title` and removed. Fails when the conversion or the job fails.
Status printWordDocument(Context& cx, const std::string& path, const std::string& password, const std::string& title);

}  // namespace zor
