/*
 * Edits the text of a zipped XML document held in memory. Opening keeps the archive's bytes, ranks
 * the parts that hold text and parses them at once. Marker searches run on one flat text per
 * paragraph, with offsets that lead from a position back to its XML node, and replacements write
 * into those nodes. A replacement also marks its part as changed and its paragraph index as stale,
 * so the next search rebuilds the index. Saving serialises the changed parts and takes the other
 * entries from the source archive, which therefore stays open as long as the document does.
 */
#include "platform/docx.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <unistd.h>

namespace zor::platform {

namespace {

constexpr std::string_view kOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// Whitespace-only text must survive parsing, because a w:t that holds a single space is the gap
// between two words. The declaration is kept as a node so that saving writes it back.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;
// Raw output adds no indentation, which would become text between elements. A part's own
// declaration is a parsed node and is still written; the flag only stops pugixml from adding a
// default one.
constexpr unsigned kSaveOptions = pugi::format_raw | pugi::format_no_declaration;

// Serialised XML appended to a string.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Opens at the end so that tellg gives the size, then reads everything in one call. A short read
// sets the stream's fail state and so answers false.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return false;
    std::streamoff size = f.tellg();
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    f.seekg(0);
    return static_cast<bool>(f.read(out.data(), size));
}

// Story parts in the order they are merged: body, headers, footers, footnotes, endnotes.
int storyRank(const std::string& name) {
    auto numbered = [&](std::string_view stem) {
        std::string_view n = name;
        // The length test must come before the suffix test, or size minus 4 could wrap around. For
        // "word/header12.xml" the stem takes 11 of 17 characters and ".xml" takes 4, which leaves
        // the two digits "12". A name with no digits also passes, since all_of is true for an
        // empty range.
        if (n.substr(0, stem.size()) != stem || n.size() < stem.size() + 4 || n.substr(n.size() - 4) != ".xml") return false;
        std::string_view digits = n.substr(stem.size(), n.size() - stem.size() - 4);
        return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (name == "word/document.xml") return 0;
    if (numbered("word/header")) return 1;
    if (numbered("word/footer")) return 2;
    if (name == "word/footnotes.xml") return 3;
    if (name == "word/endnotes.xml") return 4;
    return -1;
}

// The index of one paragraph, built by collect. `texts` and `starts` run in parallel: nodes "Dear
// <<NA" and "ME>>, hi" give the starts 0 and 9 and the text "Dear <<NAME>>, hi". The strings are a
// snapshot, so changing a node does not change them.
struct Paragraph {
    std::vector<pugi::xml_node> texts;  // the w:t nodes in reading order
    std::vector<std::size_t> starts;    // each node's offset in `text`
    std::string text;
};

// The paragraphs of a part: each w:p with the w:t nodes whose nearest
// paragraph it is (a text box's paragraphs inside a run are paragraphs of
// their own).
void collect(pugi::xml_node node, std::vector<Paragraph>& out, std::vector<std::size_t>& open) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view name = child.name();
        if (name == "w:p") {
            out.emplace_back();
            // The stack holds indexes rather than pointers, because a nested paragraph appends to
            // `out` and may move its elements. The top of the stack is the nearest enclosing
            // paragraph. A nested paragraph is numbered after the one that contains it.
            open.push_back(out.size() - 1);
            collect(child, out, open);
            open.pop_back();
        } else if (name == "w:t") {
            if (!open.empty()) {
                Paragraph& p = out[open.back()];
                p.starts.push_back(p.text.size());
                p.texts.push_back(child);
                p.text += child.text().get();
            }
        } else {
            collect(child, out, open);
        }
    }
}

// The result has at least one element, so callers may use front() and back() even for empty text.
// CR LF counts as one break, and a break at the end adds an empty line: "A\r\nB\n" gives "A", "B"
// and "".
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// Without xml:space="preserve" a word processor may drop spaces at the ends of a w:t. Splitting a
// text around a marker often leaves such spaces, as in "Dear " before a name.
void setText(pugi::xml_node t, const std::string& text) {
    t.text().set(text.c_str());
    pugi::xml_attribute space = t.attribute("xml:space");
    if (!space) space = t.append_attribute("xml:space");
    space.set_value("preserve");
}

// Settings elements that come after w:updateFields in the settings schema's order.
const std::set<std::string, std::less<>>& afterUpdateFields() {
    // std::less<> allows a lookup by the plain C string that pugixml returns, without building a
    // std::string for each element.
    static const std::set<std::string, std::less<>> names = {
        "w:hdrShapeDefaults", "w:footnotePr", "w:endnotePr", "w:compat", "w:docVars", "w:rsids", "m:mathPr",
        "w:attachedSchema", "w:themeFontLang", "w:clrSchemeMapping", "w:doNotIncludeSubdocsInStats",
        "w:doNotAutoCompressPictures", "w:forceUpgrade", "w:captions", "w:readModeInkLockDown", "w:smartTagType",
        "sl:schemaLibrary", "w:shapeDefaults", "w:doNotEmbedSmartTags", "w:decimalSymbol", "w:listSeparator"};
    return names;
}

constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kSettingsType = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
constexpr const char* kSettingsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";

}  // namespace

// The state behind a document. A name in `changed` must also have its tree in `parts`, since save
// writes from there without a check. `storyNames`, `paragraphs` and `fresh` share one index, the
// story number.
struct DocxDocument::Impl {
    std::string bytes;             // the archive as opened
    zip_t* archive = nullptr;      // read from `bytes`
    std::vector<std::string> names;  // every entry, in archive order
    std::vector<std::string> storyNames;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> parts;  // parsed parts
    std::set<std::string> changed;   // parts to write from their XML
    std::vector<std::vector<Paragraph>> paragraphs;  // per story; empty when stale
    // One flag per story, cleared after a replacement, that tells whether `paragraphs` still
    // matches the XML. paras rebuilds a story's index when its flag is false.
    std::vector<bool> fresh;

    ~Impl() {
        // Runs before the members are destroyed, so `bytes` still exists while libzip lets go of
        // it. Discarding closes the archive without writing anything.
        if (archive) zip_discard(archive);
    }

    // The parsed part, parsed on first use; nullptr when it is missing or
    // damaged. The entry is read straight into a buffer the XML document
    // owns and parses in place (no copy).
    pugi::xml_document* part(const std::string& name) {
        auto it = parts.find(name);
        if (it != parts.end()) return it->second.get();
        zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) return nullptr;
        std::size_t size = static_cast<std::size_t>(st.size);
        // The document later frees this buffer with pugixml's own deallocator, so it must come
        // from the matching allocator. An empty entry still asks for one byte, because a
        // zero-sized request may return null.
        void* buffer = pugi::get_memory_allocation_function()(size > 0 ? size : 1);
        if (!buffer) return nullptr;
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        zip_int64_t n = f ? (size ? zip_fread(f, buffer, size) : 0) : -1;
        if (f) zip_fclose(f);
        auto doc = std::make_unique<pugi::xml_document>();
        // No document owns the buffer yet, so a failed or short read has to free it here.
        if (n != static_cast<zip_int64_t>(size)) {
            pugi::get_memory_deallocation_function()(buffer);
            return nullptr;
        }
        // From this call on the document owns the buffer, also when parsing fails. An empty entry
        // fails too, as it has no root element. Failures are not cached, so a later call tries the
        // entry again.
        if (!doc->load_buffer_inplace_own(buffer, size, kParseOptions, pugi::encoding_utf8)) return nullptr;
        return parts.emplace(name, std::move(doc)).first->second.get();
    }

    std::vector<Paragraph>& paras(std::size_t story) {
        if (!fresh[story]) {
            paragraphs[story].clear();
            std::vector<std::size_t> open;
            // The pointer needs no check here, because fromBytes refuses a document unless each of
            // its stories parses, and parsed parts stay in `parts`.
            collect(*part(storyNames[story]), paragraphs[story], open);
            fresh[story] = true;
        }
        return paragraphs[story];
    }

    // Replaces `length` bytes at `offset` of paragraph p by text; false when
    // the place is not inside the paragraph.
    bool replaceAt(Paragraph& p, std::size_t offset, std::size_t length, std::string_view text) {
        // An empty range has no last byte to look up, so it is refused. The second test also
        // ensures that the paragraph has at least one node.
        if (length == 0 || offset + length > p.text.size()) return false;
        auto nodeAt = [&](std::size_t pos) {
            // upper_bound finds the first node that starts after `pos`, and the one before it
            // holds `pos`. With the starts 0 and 9, position 5 is in node 0 and position 12 in
            // node 1.
            auto it = std::upper_bound(p.starts.begin(), p.starts.end(), pos);
            return static_cast<std::size_t>(it - p.starts.begin()) - 1;
        };
        std::size_t a = nodeAt(offset);
        // Looks up the last byte of the range, not the one after it, which may already belong to
        // the next node.
        std::size_t b = nodeAt(offset + length - 1);
        // Empty nodes share a start with the next one; move past them.
        while (a + 1 < p.texts.size() && p.starts[a + 1] <= offset) ++a;
        std::string first = p.texts[a].text().get();
        std::string pre = first.substr(0, offset - p.starts[a]);
        std::string post;
        std::string last = p.texts[b].text().get();
        // For "Dear <<NA" and "ME>>, hi" with offset 5 and length 8, the prefix is "Dear " and the
        // end within the last node is 5 + 8 - 9 = 4, which leaves ", hi". Replacing by "Ann" gives
        // "Dear Ann" and ", hi". The node texts are read from the XML rather than from the
        // paragraph's snapshot, since replaceMarkers may already have changed their later parts.
        std::size_t endInLast = offset + length - p.starts[b];
        if (a == b) {
            post = first.substr(endInLast);
        } else {
            // Nodes wholly inside the range are emptied, not removed, so the handles in `texts`
            // stay valid for further replacements in the same paragraph.
            for (std::size_t i = a + 1; i < b; ++i) setText(p.texts[i], "");
            setText(p.texts[b], last.substr(endInLast));
        }
        std::vector<std::string> lines = splitLines(text);
        lines.front() = pre + lines.front();
        // With a single node the text after the range has to follow the last new line: "To <<X>>."
        // replaced by "A\nB" becomes "To A", a break and "B.". With several nodes that text
        // already stands in node b.
        if (a == b) lines.back() += post;
        setText(p.texts[a], lines.front());
        pugi::xml_node after = p.texts[a];
        pugi::xml_node run = after.parent();
        // Each further line goes in as a w:br and a w:t straight after the previous one, inside
        // the same run, which gives it that run's formatting. The new nodes are not in `texts` or
        // `starts`, so the caller must mark the story stale once it has finished.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            after = run.insert_child_after("w:br", after);
            after = run.insert_child_after("w:t", after);
            setText(after, lines[i]);
        }
        return true;
    }

    // Makes an empty settings part and registers it in the two places a package needs: its content
    // type, and a relationship from the document body. When either of those parts cannot be
    // parsed, its entry is left out.
    void addSettingsPart() {
        auto settings = std::make_unique<pugi::xml_document>();
        pugi::xml_node decl = settings->append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        pugi::xml_node root = settings->append_child("w:settings");
        root.append_attribute("xmlns:w") = kWordNs;
        parts["word/settings.xml"] = std::move(settings);
        changed.insert("word/settings.xml");
        // save goes through `names`, so a part that is missing from the list would not be written.
        names.push_back("word/settings.xml");

        if (pugi::xml_document* types = part("[Content_Types].xml")) {
            pugi::xml_node t = types->child("Types");
            pugi::xml_node o = t.append_child("Override");
            o.append_attribute("PartName") = "/word/settings.xml";
            o.append_attribute("ContentType") = kSettingsType;
            changed.insert("[Content_Types].xml");
        }
        if (pugi::xml_document* rels = part("word/_rels/document.xml.rels")) {
            pugi::xml_node r = rels->child("Relationships");
            std::set<std::string> ids;
            // Relationship ids must be unique within the part, so the lowest free number is taken:
            // with rId1, rId2 and rId4 present, the new one is rId3.
            for (pugi::xml_node x : r.children("Relationship")) ids.insert(x.attribute("Id").value());
            int n = 1;
            while (ids.count("rId" + std::to_string(n))) ++n;
            pugi::xml_node x = r.append_child("Relationship");
            x.append_attribute("Id") = ("rId" + std::to_string(n)).c_str();
            x.append_attribute("Type") = kSettingsRel;
            x.append_attribute("Target") = "settings.xml";
            changed.insert("word/_rels/document.xml.rels");
        }
    }
};

DocxDocument::DocxDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete Impl to
// delete it. A moved-from document has no Impl, so it may only be assigned to or destroyed.
DocxDocument::DocxDocument(DocxDocument&&) noexcept = default;
DocxDocument& DocxDocument::operator=(DocxDocument&&) noexcept = default;
DocxDocument::~DocxDocument() = default;

Result<DocxDocument> DocxDocument::open(const std::string& path) {
    std::string bytes;
    if (!readFile(path, bytes)) return Result<DocxDocument>::failure("The document " + path + " cannot be read.", kDocxUnreadable);
    return fromBytes(std::move(bytes));
}

Result<DocxDocument> DocxDocument::fromBytes(std::string bytes) {
    // Tested before the zip open so that these files get their own failure code. substr shortens
    // itself to the input, so fewer than 8 bytes simply compare unequal.
    if (std::string_view(bytes).substr(0, kOle2Signature.size()) == kOle2Signature) {
        return Result<DocxDocument>::failure("The document is a compound file, not a DOCX archive.", kDocxCompoundFile);
    }
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free the buffer. The archive reads from `bytes` for its whole
    // life, so the string must not be changed; it sits in the heap-allocated Impl, so moving the
    // document leaves it in place.
    zip_source_t* src = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &err);
    if (src) {
        impl->archive = zip_open_from_source(src, ZIP_RDONLY, &err);
        // The archive takes over the source only when the open succeeds; otherwise it is still
        // ours to free.
        if (!impl->archive) zip_source_free(src);
    }
    zip_error_fini(&err);
    if (!impl->archive) return Result<DocxDocument>::failure("The document is not a DOCX archive.", kDocxNotADocument);

    zip_int64_t count = zip_get_num_entries(impl->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(impl->archive, static_cast<zip_uint64_t>(i), 0);
        impl->names.emplace_back(name ? name : "");
    }
    std::vector<std::string> stories;
    for (const std::string& n : impl->names)
        if (storyRank(n) >= 0) stories.push_back(n);
    // The stable sort keeps headers, and likewise footers, in archive order among themselves;
    // their numbers are not compared.
    std::stable_sort(stories.begin(), stories.end(),
                     [](const std::string& a, const std::string& b) { return storyRank(a) < storyRank(b); });
    if (stories.empty() || stories.front() != "word/document.xml") {
        return Result<DocxDocument>::failure("The archive holds no word-processor document.", kDocxNotADocument);
    }
    // Parsing all stories now turns a damaged one into a failed open, and lets paras and storyText
    // use part() without a null check.
    for (const std::string& s : stories) {
        if (!impl->part(s)) return Result<DocxDocument>::failure("The document's part " + s + " is damaged.", kDocxDamaged);
    }
    impl->storyNames = std::move(stories);
    impl->paragraphs.resize(impl->storyNames.size());
    impl->fresh.assign(impl->storyNames.size(), false);
    return DocxDocument(std::move(impl));
}

const std::vector<std::string>& DocxDocument::stories() const { return impl_->storyNames; }

std::vector<DocxMarker> DocxDocument::findMarkers(std::size_t story) {
    std::vector<DocxMarker> out;
    if (story >= impl_->storyNames.size()) return out;
    const std::vector<Paragraph>& ps = impl_->paras(story);
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const std::string& t = ps[i].text;
        std::size_t from = 0;
        while ((from = t.find("<<", from)) != std::string::npos) {
            // The search starts after "<<", so "<<>>" is a marker too. An inner "<<" does not
            // start a new one: "<<A <<B>>" is a single marker. In "Dear <<NAME>>, hi" the marker
            // is found at 5, its end at 11, and the search goes on at 13.
            std::size_t end = t.find(">>", from + 2);
            if (end == std::string::npos) break;
            out.push_back({t.substr(from, end + 2 - from), i, from});
            from = end + 2;
        }
    }
    return out;
}

bool DocxDocument::replaceMarker(std::size_t story, const DocxMarker& marker, std::string_view text) {
    if (story >= impl_->storyNames.size()) return false;
    std::vector<Paragraph>& ps = impl_->paras(story);
    if (marker.paragraph >= ps.size()) return false;
    Paragraph& p = ps[marker.paragraph];
    // The marker may stem from an earlier search. After other replacements its place can hold
    // different text, and then nothing is touched.
    if (p.text.compare(marker.offset, marker.text.size(), marker.text) != 0) return false;
    bool done = impl_->replaceAt(p, marker.offset, marker.text.size(), text);
    if (done) {
        impl_->changed.insert(impl_->storyNames[story]);
        impl_->fresh[story] = false;
    }
    return done;
}

int DocxDocument::replaceMarkers(std::size_t story,
                                 const std::function<std::optional<std::string>(const DocxMarker&)>& valueOf) {
    std::vector<DocxMarker> markers = findMarkers(story);
    std::vector<Paragraph>& ps = impl_->paras(story);
    int replaced = 0;
    // Last to first: a replacement changes only the nodes at and after its
    // own place, so the places of the markers before it stay valid.
    for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
        std::optional<std::string> value = valueOf(*it);
        if (!value) continue;
        if (impl_->replaceAt(ps[it->paragraph], it->offset, it->text.size(), *value)) ++replaced;
    }
    // The index is marked stale only after the loop. Rebuilding it in between would shift the
    // offsets that the remaining markers rely on.
    if (replaced > 0) {
        impl_->changed.insert(impl_->storyNames[story]);
        impl_->fresh[story] = false;
    }
    return replaced;
}

std::string DocxDocument::storyText(std::size_t story) {
    if (story >= impl_->storyNames.size()) return "";
    // Read from the XML itself, so that the breaks replacements added show.
    std::vector<std::string> texts;
    std::vector<std::size_t> open;
    std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node node) {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            std::string_view name = c.name();
            if (name == "w:p") {
                texts.emplace_back();
                open.push_back(texts.size() - 1);
                walk(c);
                open.pop_back();
            } else if (name == "w:t" && !open.empty()) {
                texts[open.back()] += c.text().get();
            } else if ((name == "w:br" || name == "w:cr") && !open.empty()) {
                // The paragraph index knows only w:t nodes, so breaks are picked up by this
                // separate walk. Other elements, such as tabs, add no text of their own.
                texts[open.back()] += "\n";
            } else {
                walk(c);
            }
        }
    };
    walk(*impl_->part(impl_->storyNames[story]));
    std::string out;
    for (const std::string& t : texts) out += t + "\n";
    return out;
}

void DocxDocument::requestFieldUpdate() {
    pugi::xml_document* settings = impl_->part("word/settings.xml");
    if (!settings) {
        impl_->addSettingsPart();
        settings = impl_->part("word/settings.xml");
    }
    pugi::xml_node root = settings->child("w:settings");
    // A settings part whose root has another name is left as it is, and no update is requested.
    if (!root) return;
    pugi::xml_node update = root.child("w:updateFields");
    if (!update) {
        // The schema fixes the order of the settings, so the new element goes before the first
        // child that must follow it. With w:zoom, w:compat and w:rsids it lands between w:zoom and
        // w:compat; with no such child it goes last.
        pugi::xml_node before;
        for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
            if (afterUpdateFields().count(c.name())) {
                before = c;
                break;
            }
        }
        update = before ? root.insert_child_before("w:updateFields", before) : root.append_child("w:updateFields");
    }
    pugi::xml_attribute val = update.attribute("w:val");
    if (!val) val = update.append_attribute("w:val");
    val.set_value("true");
    impl_->changed.insert("word/settings.xml");
}

// Leaves the document's state as it is, so it can be edited and saved again. The source archive is
// read from memory, so `path` may be the file the document was opened from.
Status DocxDocument::save(const std::string& path) {
    // The temporary file stands in the target's directory because rename cannot cross file
    // systems.
    std::string temp = path + ".zor-save-" + std::to_string(getpid());
    int err = 0;
    zip_t* out = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!out) return Status::failure("The document " + path + " cannot be written.", kDocxWriteFailed);
    std::vector<std::string> buffers;  // the changed parts' XML, alive until the archive is closed
    // libzip keeps pointers into these strings until zip_close, so they must not move. A growing
    // vector would relocate short strings that are stored inline.
    buffers.reserve(impl_->changed.size());
    bool ok = true;
    for (std::size_t i = 0; i < impl_->names.size() && ok; ++i) {
        const std::string& name = impl_->names[i];
        zip_source_t* src = nullptr;
        if (impl_->changed.count(name)) {
            StringWriter xml;
            impl_->parts[name]->save(xml, "", kSaveOptions, pugi::encoding_utf8);
            buffers.push_back(std::move(xml.text));
            src = zip_source_buffer(out, buffers.back().data(), buffers.back().size(), 0);
        } else {
            zip_int64_t index = zip_name_locate(impl_->archive, name.c_str(), 0);
            src = index < 0 ? nullptr : zip_source_zip(out, impl_->archive, static_cast<zip_uint64_t>(index), 0, 0, -1);
        }
        if (!src) {
            ok = false;
            break;
        }
        // On success the new archive owns the source; on failure it has to be freed here. The
        // overwrite flag makes a repeated name replace the earlier entry instead of failing.
        zip_int64_t added = zip_file_add(out, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (added < 0) {
            zip_source_free(src);
            ok = false;
        }
    }
    if (!ok) {
        zip_discard(out);
        std::remove(temp.c_str());
        return Status::failure("The document " + path + " cannot be written.", kDocxWriteFailed);
    }
    if (zip_close(out) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(out);
        std::remove(temp.c_str());
        return Status::failure("The document " + path + " cannot be written.", kDocxWriteFailed);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return Status::failure("The document " + path + " cannot be written.", kDocxWriteFailed);
    }
    return Status::success();
}

bool isCompoundFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    char head[8] = {};
    f.read(head, sizeof head);
    // A missing file or one shorter than 8 bytes gives a smaller count and so answers false.
    return f.gcount() == 8 && std::string_view(head, 8) == kOle2Signature;
}

}  // namespace zor::platform
