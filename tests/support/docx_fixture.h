// Small DOCX files made by tests: a body of paragraphs (WordprocessingML
// inside <w:body>), optional header and footer parts, optional settings part.
//
//   zor::test::DocxParts parts;
//   parts.body = zor::test::paragraph({run("Dear "), run("<<NA", "<w:b/>"), run("ME>>")});
//   zor::test::writeDocx(dir.path() / "letter.docx", parts);
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zor::test {

struct DocxParts {
    std::string body;     // the XML inside <w:body>
    std::string header;   // the XML inside <w:hdr>; no header part when empty
    std::string footer;   // the XML inside <w:ftr>; no footer part when empty
    bool settings = true; // a word/settings.xml part
};

// One run <w:r> with optional run properties (the XML inside <w:rPr>).
std::string run(const std::string& text, const std::string& properties = "");
// One paragraph of runs.
std::string paragraph(const std::vector<std::string>& runs);

// Writes the archive; throws std::runtime_error when it cannot.
void writeDocx(const std::filesystem::path& file, const DocxParts& parts);

// The text of one entry of a zip archive; "" when it is missing.
std::string zipEntry(const std::filesystem::path& file, const std::string& name);

}  // namespace zor::test
