/*
 * Puts a small DOCX together as XML strings and packs them into a zip archive with libzip. run and
 * paragraph make the pieces a test joins into the body, and writeDocx wraps them in the parts a
 * document needs. An optional part has to appear consistently in the content types, in the
 * document's relationships and as an entry of its own; a header or footer is also referred to from
 * the section properties. zipEntry reads one part back, for checking what became of it.
 */
#include "support/docx_fixture.h"

#include <zip.h>

#include <stdexcept>

namespace zor::test {

namespace {

// Each part is an XML document of its own, so each root element has to declare the prefixes again;
// r is needed for the r:id of the header and footer references.
const char* kNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Goes character by character, so the & of an entity just written is not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c". Quotes stay as they are, since the text only goes between tags.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

}  // namespace

std::string run(const std::string& text, const std::string& properties) {
    std::string r = "<w:r>";
    // Run properties have to come before the text in a run. They are put in as XML, without
    // escaping.
    if (!properties.empty()) r += "<w:rPr>" + properties + "</w:rPr>";
    // Without xml:space="preserve" a word processor may drop the blank at the end of a run such as
    // "Dear ".
    return r + "<w:t xml:space=\"preserve\">" + escape(text) + "</w:t></w:r>";
}

// The runs are finished XML and are joined with nothing between them, so a placeholder split over
// several runs still reads as one text.
std::string paragraph(const std::vector<std::string>& runs) {
    std::string p = "<w:p>";
    for (const auto& r : runs) p += r;
    return p + "</w:p>";
}

void writeDocx(const std::filesystem::path& file, const DocxParts& parts) {
    // Owns the text of every part until the archive is closed, as libzip is given only pointers
    // into it.
    std::vector<std::pair<std::string, std::string>> entries;
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Collects the references that make the section show its header and footer.
    std::string sect;
    if (!parts.header.empty()) {
        types += "<Override PartName=\"/word/header1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
        rels += "<Relationship Id=\"rId10\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
                "Target=\"header1.xml\"/>";
        // The r:id must equal the Id of the relationship just added, which leads on to
        // header1.xml.
        sect += "<w:headerReference w:type=\"default\" r:id=\"rId10\"/>";
    }
    if (!parts.footer.empty()) {
        types += "<Override PartName=\"/word/footer1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
        rels += "<Relationship Id=\"rId11\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
                "Target=\"footer1.xml\"/>";
        sect += "<w:footerReference w:type=\"default\" r:id=\"rId11\"/>";
    }
    // The settings part is found by its relationship type alone, so nothing goes into the section
    // properties.
    if (parts.settings) {
        types += "<Override PartName=\"/word/settings.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
        rels += "<Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
                "Target=\"settings.xml\"/>";
    }
    types += "</Types>";
    rels += "</Relationships>";
    entries.push_back({"[Content_Types].xml", types});
    entries.push_back({"_rels/.rels",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                       "Target=\"word/document.xml\"/></Relationships>"});
    // The section properties must be the last element of the body. The std::string starts the
    // joining, because a literal and kNs are both plain pointers and cannot be added.
    entries.push_back({"word/document.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>") +
                                                "<w:document " + kNs + "><w:body>" + parts.body + "<w:sectPr>" + sect +
                                                "</w:sectPr></w:body></w:document>"});
    entries.push_back({"word/_rels/document.xml.rels", rels});
    if (!parts.header.empty())
        entries.push_back({"word/header1.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:hdr ") +
                                                   kNs + ">" + parts.header + "</w:hdr>"});
    if (!parts.footer.empty())
        entries.push_back({"word/footer1.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:ftr ") +
                                                   kNs + ">" + parts.footer + "</w:ftr>"});
    if (parts.settings)
        entries.push_back({"word/settings.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:settings ") +
                                                    kNs + "><w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"720\"/>"
                                                          "<w:compat/></w:settings>"});

    int err = 0;
    // ZIP_TRUNCATE drops the entries of an archive already there, so a file written twice holds
    // only the new parts.
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot make " + file.string());
    for (const auto& [name, data] : entries) {
        // The final 0 leaves the buffer with entries: libzip does not free it and reads it only in
        // zip_close, so entries must not change before then.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
            // Gives up the archive without writing any of it.
            zip_discard(z);
            throw std::runtime_error("cannot add " + name);
        }
    }
    // The file is written here. When that fails the handle stays open, so it still has to be
    // discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string zipEntry(const std::filesystem::path& file, const std::string& name) {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
    // An archive that cannot be opened gives the same "" as a missing entry.
    if (!z) return "";
    std::string out;
    zip_stat_t st;
    if (zip_stat(z, name.c_str(), 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
            // The size is that of the unpacked data, so one read can take the whole entry.
            out.resize(static_cast<std::size_t>(st.size));
            zip_fread(f, out.data(), out.size());
            zip_fclose(f);
        }
    }
    // Nothing was changed, so discarding is enough to close the archive.
    zip_discard(z);
    return out;
}

}  // namespace zor::test
