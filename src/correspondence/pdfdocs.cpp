/*
 * Turns word-processor documents into PDFs through the converter held in the context, either to
 * keep beside the document or to print and throw away. The first route settles the PDF's name with
 * the user, converts, and marks the matching `documents` row when no PDF results. The second shows
 * no box of its own: it works inside a temporary folder and hands its outcome back as a Status.
 */
#include "correspondence/pdfdocs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdlib.h>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/msgbox.h"
#include "platform/converter.h"
#include "platform/printers.h"
#include "platform/word_documents.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace {

// The `unsigned char` parameter matters: std::toupper is undefined for negative values, which a
// plain char can give for letters beyond ASCII.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string replaced(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// A runtime error in the update stops here, so printworddoctopdf still answers "" in the ordinary
// way.
void markNotCreated(Context& cx, const std::string& xindex) {
    if (xindex.empty()) return;  // an empty key marks no row
    try {
        dosqlupdate(cx, "documents", {{"created", runtime::Value(false)}}, "", "", "docindex = :xindex", true,
                    {{"xindex", runtime::Value(xindex)}});
    } catch (const runtime::RuntimeError&) {
        // The caller's list is not there: the box has told the user already.
    }
}

}  // namespace

std::string printworddoctopdf(Context& cx, const std::string& xworddoc, const std::string& xindex) {
    std::string doc = trim(xworddoc);
    if (doc.empty() || !runtime::fileExists(doc)) return "";
    // The last dot decides: "a.b.docx" has the stem "a.b" and the extension "docx".
    std::size_t dot = doc.rfind('.');
    if (dot == std::string::npos) {
        stopbox(cx, "File does not appear to be a Microsoft Word document.");
        return "";
    }
    std::string ext = upper(doc.substr(dot + 1));
    // The extension is looked up inside "EXE", not the other way round, so DOCX is not found and
    // passes on to the converter.
    if (std::string_view("EXE").find(ext) != std::string_view::npos) {
        stopbox(cx, "File does not appear to be a Microsoft Word document - type " + ext + ".");
        return "";
    }

    std::string pdf = doc.substr(0, dot) + ".pdf";
    if (runtime::fileExists(pdf)) {
        int answer = yesnocancbox(cx, pdf + " already exists.\r\rSelect Yes to overwrite or No to create a new copy of the PDF document.");
        if (answer == 3) return "";
        if (answer == 2) {
            // Slashes in the date would read as folder separators and colons are not allowed in
            // Windows file names, so both become hyphens. The four characters cut off are the
            // ".pdf" added above.
            runtime::DateTime now = cx.db.clock().now();
            pdf = pdf.substr(0, pdf.size() - 4) + " Printed " + replaced(runtime::toBritish(now.date), '/', '-') + " " +
                  replaced(runtime::timeText(now), ':', '-') + ".pdf";
        }
    }

    // A context without a converter gets the same code as one that will not start, so a single
    // branch below serves both.
    Status s = cx.converter ? cx.converter->convert(doc, pdf, "pdf")
                            : Status::failure("no converter", platform::kConverterNotStarted);
    if (!s && s.code() == platform::kConverterNotStarted) {
        if (cx.g.gwordapp == "wps") {
            stopbox(cx, "KingSoft Writer could not be started. Make sure that KingSoft Office is properly installed on this PC and try again.");
        } else {
            stopbox(cx, "Microsoft Word could not be started. Make sure that Word is properly installed on this PC and try again.");
        }
        // This return comes before markNotCreated, so a converter that did not start leaves the
        // row's `created` as it was.
        return "";
    }
    // A failed conversion counts as no PDF even where an older PDF of the
    // same name is still there (the user chose to overwrite it).
    if (!s || !runtime::fileExists(pdf)) {
        OKbox(cx, "The PDF file required to upload this document to Pellora could not be created. Please check and try again.");
        markNotCreated(cx, xindex);
        return "";
    }
    return trim(pdf);
}

Status printWordDocument(Context& cx, const std::string& path, const std::string& password, const std::string& title) {
    if (!cx.converter || !cx.printers) return Status::failure("No converter or printer");
    // With an error code passed in, a missing temporary directory does not throw; /tmp is used
    // instead.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string folder = ((ec ? std::filesystem::path("/tmp") : base) / "zor-print-XXXXXX").string();
    // mkdtemp overwrites the six X's in the string's own buffer, so `folder` names the real
    // directory from here on. The directory is open to its owner alone.
    if (!mkdtemp(folder.data())) return Status::failure("No private folder for printing");
    std::string pdf = folder + "/document.pdf";
    Status s = platform::convertWordDocument(*cx.converter, path, password, pdf, "pdf");
    if (s) s = cx.printers->printPdf(cx.printers->current(), pdf, title);
    // Runs after success and failure alike, and its own errors are dropped so that `s` keeps the
    // first failure. The printer seam must have finished with the file when printPdf returns.
    std::filesystem::remove_all(folder, ec);
    return s;
}

}  // namespace zor
