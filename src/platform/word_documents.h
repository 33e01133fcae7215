// Word-processor documents as the letter channel meets them: a DOCX file
// (also named .doc), a DOCX protected by the document password, or a
// binary Word 97 document, which the converter turns into DOCX first.
// Protected documents are decrypted only in memory or, for the converter,
// into a private folder (mode 0700) that is removed afterwards; the
// password goes nowhere else.
#pragma once

#include <string>

#include "platform/converter.h"
#include "platform/docx.h"

namespace zor::platform {

// Opens any of the three kinds; `password` opens a protected one ("" when
// none is set). A binary document needs `converter`.
Result<DocxDocument> openWordDocument(const std::string& path, const std::string& password, Converter* converter);

// Saves the document to `path`, protected by `password` when it is not "".
Status saveWordDocument(DocxDocument& doc, const std::string& path, const std::string& password);

// Converts a document (protected by `password` when it is not "") into
// `target` in `format` ("pdf").
Status convertWordDocument(Converter& converter, const std::string& source, const std::string& password,
                           const std::string& target, const std::string& format);

}  // namespace zor::platform
