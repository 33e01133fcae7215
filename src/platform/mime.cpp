// MIME composition and reading on GMime.
#include "platform/mime.h"

#include <gmime/gmime.h>
#include <stdlib.h>

#include <cctype>
#include <climits>
#include <map>
#include <mutex>

#include "runtime/files.h"
#include "runtime/text.h"

namespace zor {

using runtime::fileExists;
using runtime::readWholeFile;
using runtime::withSlash;

namespace {

// Both composeMime and parseMime call this before touching GMime, which must be initialised first;
// the flag makes repeated and concurrent calls harmless.
void gmimeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <class T>
struct Ref {
    T* p = nullptr;
    // Takes over the reference the caller holds without adding one, so a pointer borrowed from
    // GMime must not be passed in.
    explicit Ref(T* q = nullptr) : p(q) {}
    ~Ref() {
        if (p) g_object_unref(p);
    }
    // A copy would release the same reference a second time.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p; }
};

// Keeps a header value on one line: "a\r\nb" becomes "ab", where a kept break could start a new
// header.
std::string withoutLineBreaks(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// A leaf part holding `bytes`, of type `type`/`subtype`, in `encoding`.
GMimePart* leafPart(const char* type, const char* subtype, const std::string& bytes,
                    GMimeContentEncoding encoding) {
    // The caller receives the one reference to the new part and must release it after handing the
    // part to a container. The stream and wrapper are released on return, since the part holds its
    // own reference to its content.
    GMimePart* part = g_mime_part_new_with_type(type, subtype);
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    // The default encoding marks these bytes as raw; the encoding set on the part below is applied
    // when the message is written out.
    Ref<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_part_set_content_encoding(part, encoding);
    return part;
}

// The charset is fixed at utf-8, so `text` must already be UTF-8. Ownership passes to the caller
// as with leafPart.
GMimePart* textPart(const char* subtype, const std::string& text) {
    GMimePart* part = leafPart("text", subtype, text, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", "utf-8");
    return part;
}

// Chooses the type by extension alone, ignoring case: "a.PNG" gives image/png. Without a dot the
// extension is empty and the generic binary type applies.
std::pair<const char*, const char*> imageType(const std::string& path) {
    std::string ext = upper(path.substr(path.find_last_of('.') == std::string::npos ? path.size()
                                                                                     : path.find_last_of('.') + 1));
    if (ext == "PNG") return {"image", "png"};
    if (ext == "JPG" || ext == "JPEG") return {"image", "jpeg"};
    if (ext == "GIF") return {"image", "gif"};
    if (ext == "BMP") return {"image", "bmp"};
    if (ext == "SVG") return {"image", "svg+xml"};
    return {"application", "octet-stream"};
}

// Resolves links, "." and ".." through the file system, so the path must exist; the result is
// empty on any failure.
std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return {};
    return buf;
}

struct Embedded {
    std::string cid;
    std::string path;
};

// Rewrites the src of each <img> that resolves inside `base` to "cid:...",
// collecting the files to embed.
std::string embedImages(const std::string& html, const std::string& base, std::vector<Embedded>& images) {
    // Without a usable base folder nothing can be resolved, so the HTML goes out unchanged.
    if (base.empty()) return html;
    const std::string baseReal = realPath(base);
    if (baseReal.empty()) return html;
    // Maps a resolved path to its content id, so an image used several times is embedded once even
    // when the references are spelled differently.
    std::map<std::string, std::string> cidOf;
    std::string out;
    // Tags and attribute names are searched in the lowered copy, while text is copied from `html`
    // at the same offsets; the two must therefore stay equal in length.
    const std::string lowerHtml = lower(html);
    std::size_t pos = 0;
    while (true) {
        std::size_t tag = lowerHtml.find("<img", pos);
        if (tag == std::string::npos) break;
        std::size_t end = lowerHtml.find('>', tag);
        // An unclosed tag ends the scan; the append after the loop copies it with the rest of the
        // text.
        if (end == std::string::npos) break;
        std::size_t src = lowerHtml.find("src", tag);
        std::size_t eq = src == std::string::npos ? src : lowerHtml.find_first_not_of(" \t\r\n", src + 3);
        // A "src" beyond `end` belongs to later text, not to this tag. The npos tests come before
        // html[eq], which must not be read at npos. A tag that fails is copied whole, and the scan
        // goes on behind it.
        if (src == std::string::npos || src > end || eq == std::string::npos || html[eq] != '=') {
            out.append(html, pos, end + 1 - pos);
            pos = end + 1;
            continue;
        }
        std::size_t q = lowerHtml.find_first_not_of(" \t\r\n", eq + 1);
        if (q == std::string::npos || q > end || (html[q] != '"' && html[q] != '\'')) {
            out.append(html, pos, end + 1 - pos);
            pos = end + 1;
            continue;
        }
        // Only the quote character that opened the value closes it, so "it's.png" in double quotes
        // is read in full.
        std::size_t qEnd = html.find(html[q], q + 1);
        if (qEnd == std::string::npos || qEnd > end) {
            out.append(html, pos, end + 1 - pos);
            pos = end + 1;
            continue;
        }
        const std::string ref = html.substr(q + 1, qEnd - q - 1);
        std::string cid;
        // A scheme, a drive or an absolute path is not a relative reference.
        if (!ref.empty() && ref.find(':') == std::string::npos && ref[0] != '/' && ref[0] != '\\') {
            std::string rel = ref;
            for (char& c : rel)
                if (c == '\\') c = '/';
            // Backslashes were turned into slashes so that Windows-style references resolve too.
            // The containment test has to use the resolved path: with base /a/b, "x/../../c.png"
            // becomes /a/c.png and fails the prefix test. The slash ending the prefix keeps /a/bc
            // from passing as inside /a/b.
            const std::string resolved = realPath(withSlash(baseReal) + rel);
            if (!resolved.empty() && startsWith(resolved, withSlash(baseReal)) && fileExists(resolved)) {
                auto it = cidOf.find(resolved);
                if (it == cidOf.end()) {
                    cid = "img" + std::to_string(images.size() + 1) + "@zor.mail";
                    cidOf[resolved] = cid;
                    images.push_back({cid, resolved});
                } else {
                    cid = it->second;
                }
            }
        }
        // Copies up to and including the opening quote, then writes the new or unchanged
        // reference. Scanning resumes at the closing quote, so the remainder of the tag is copied
        // by a later append.
        out.append(html, pos, q + 1 - pos);
        out += cid.empty() ? ref : "cid:" + cid;
        pos = qEnd;
    }
    out.append(html, pos, std::string::npos);
    return out;
}

// Adds one mailbox per entry under the given header kind; an empty list leaves the message without
// that header.
void addMailboxes(GMimeMessage* msg, GMimeAddressType kind, const std::vector<MimeAddress>& list) {
    for (const auto& a : list)
        g_mime_message_add_mailbox(msg, kind, withoutLineBreaks(a.name).c_str(), a.address.c_str());
}

// Serialises with CR LF line ends. GMime allocates the string, so it is copied and then freed
// here.
std::string toText(GMimeObject* obj) {
    GMimeFormatOptions* fmt = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(fmt, GMIME_NEWLINE_FORMAT_DOS);
    char* s = g_mime_object_to_string(obj, fmt);
    g_mime_format_options_free(fmt);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

}  // namespace

// Bytes are compared as unsigned, so those of 0x80 and above, as in UTF-8 text, pass; everything
// up to the space, including tab, CR and LF, fails.
bool mailAddressAcceptable(const std::string& address) {
    if (address.empty()) return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>') return false;
    return true;
}

// Builds from the inside out: headers first, then the text or HTML body, wrapped in "related" if
// images are embedded and in "mixed" if there are attachments. `ok` is set only after the text has
// been produced.
MimeOutcome composeMime(const MimeMessage& m) {
    gmimeOnce();
    MimeOutcome out;
    Ref<GMimeMessage> msg(g_mime_message_new(TRUE));
    // An empty sender address leaves the From header out.
    if (!m.from.address.empty()) addMailboxes(msg.get(), GMIME_ADDRESS_TYPE_FROM, {m.from});
    addMailboxes(msg.get(), GMIME_ADDRESS_TYPE_TO, m.to);
    addMailboxes(msg.get(), GMIME_ADDRESS_TYPE_CC, m.cc);
    g_mime_message_set_subject(msg.get(), withoutLineBreaks(m.subject).c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg.get(), now);
    g_date_time_unref(now);
    char* id = g_mime_utils_generate_message_id("zor.mail");
    g_mime_message_set_message_id(msg.get(), id);
    g_free(id);

    GMimeObject* body = nullptr;  // one reference, handed to its container
    if (m.html) {
        std::vector<Embedded> images;
        const std::string html = embedImages(m.body, m.htmlBase, images);
        GMimePart* htmlPart = textPart("html", html);
        if (images.empty()) {
            body = GMIME_OBJECT(htmlPart);
        } else {
            GMimeMultipart* related = g_mime_multipart_new_with_subtype("related");
            g_mime_object_set_content_type_parameter(GMIME_OBJECT(related), "type", "text/html");
            // The HTML goes in first because readers take the first part of a "related" multipart
            // as its root document; the images follow as its resources.
            g_mime_multipart_add(related, GMIME_OBJECT(htmlPart));
            // The container took its own reference when the part was added, so the one from
            // creation is dropped here.
            g_object_unref(htmlPart);
            for (const auto& img : images) {
                auto bytes = readWholeFile(img.path);
                if (!bytes) continue;  // gone since it was resolved: the reference stays unresolved
                auto [type, sub] = imageType(img.path);
                GMimePart* p = leafPart(type, sub, *bytes, GMIME_CONTENT_ENCODING_BASE64);
                // This must be the same id embedImages wrote after "cid:", or the reader cannot
                // match the image to its tag.
                g_mime_object_set_content_id(GMIME_OBJECT(p), img.cid.c_str());
                g_mime_object_set_disposition(GMIME_OBJECT(p), "inline");
                g_mime_multipart_add(related, GMIME_OBJECT(p));
                g_object_unref(p);
            }
            body = GMIME_OBJECT(related);
        }
    } else {
        body = GMIME_OBJECT(textPart("plain", m.body));
    }

    if (m.attachments.empty()) {
        g_mime_message_set_mime_part(msg.get(), body);
        g_object_unref(body);
    } else {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, body);
        g_object_unref(body);
        // The container is attached before it is filled, so `msg` owns the whole tree and an early
        // return below releases everything. `mixed` remains valid after the unref because the
        // message holds a reference.
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(mixed));
        g_object_unref(mixed);
        for (const auto& a : m.attachments) {
            auto bytes = readWholeFile(a.path);
            // One unreadable attachment abandons the whole message: `ok` stays false and `text`
            // stays empty.
            if (!bytes || !fileExists(a.path)) {
                out.error = "cannot read the attachment " + a.path;
                return out;
            }
            // Without an explicit name the part after the last slash or backslash is used, so
            // "/tmp/a.pdf" gives "a.pdf". With no separator, npos + 1 wraps to 0 and the whole
            // path is the name.
            std::string name = a.name.empty() ? a.path.substr(a.path.find_last_of("/\\") + 1) : a.name;
            GMimePart* p = leafPart("application", "octet-stream", *bytes, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_part_set_filename(p, withoutLineBreaks(name).c_str());
            g_mime_multipart_add(mixed, GMIME_OBJECT(p));
            g_object_unref(p);
        }
    }
    out.text = toText(GMIME_OBJECT(msg.get()));
    out.ok = true;
    return out;
}

namespace {

// When a header occurs several times GMime answers the first, which is how parseMime obtains the
// topmost Received. An absent header gives an empty string.
std::string headerOf(GMimeObject* obj, const char* name) {
    const char* v = g_mime_object_get_header(obj, name);
    if (!v) return {};
    char* dec = g_mime_utils_header_decode_text(nullptr, v);
    std::string out = dec ? dec : v;
    g_free(dec);
    return trim(out);
}

// The list is only borrowed from the message. FALSE asks for readable names instead of encoded
// words.
std::string addresses(InternetAddressList* list) {
    if (!list) return {};
    char* s = internet_address_list_to_string(list, nullptr, FALSE);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Called by GMime for each part of the tree, with the result vector passed through `data`.
// Containers are visited as well but skipped by the type test, so only leaves are collected, in
// order.
void collectPart(GMimeObject*, GMimeObject* part, gpointer data) {
    auto* parts = static_cast<std::vector<MimePart>*>(data);
    if (!GMIME_IS_PART(part)) return;
    MimePart p;
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    if (ct) {
        char* mt = g_mime_content_type_get_mime_type(ct);
        p.contentType = mt ? mt : "";
        g_free(mt);
    }
    if (const char* fn = g_mime_part_get_filename(GMIME_PART(part))) p.filename = fn;
    if (const char* cid = g_mime_object_get_content_id(part)) p.contentId = cid;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (content) {
        Ref<GMimeStream> mem(g_mime_stream_mem_new());
        // Writing the wrapper out undoes the transfer encoding, so base64 content arrives as the
        // original bytes. The byte array belongs to the stream and must be copied before `mem`
        // goes out of scope.
        g_mime_data_wrapper_write_to_stream(content, mem.get());
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
        p.content.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    }
    parts->push_back(std::move(p));
}

}  // namespace

ParsedMime parseMime(const std::string& text) {
    gmimeOnce();
    ParsedMime out;
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GMimeMessage* raw = g_mime_parser_construct_message(parser.get(), nullptr);
    // A failed parse returns with `ok` still false and every field empty.
    if (!raw) return out;
    Ref<GMimeMessage> msg(raw);
    GMimeObject* obj = GMIME_OBJECT(msg.get());
    if (const char* s = g_mime_message_get_subject(msg.get())) out.subject = s;
    out.from = addresses(g_mime_message_get_from(msg.get()));
    out.to = addresses(g_mime_message_get_to(msg.get()));
    out.cc = addresses(g_mime_message_get_cc(msg.get()));
    out.date = headerOf(obj, "Date");
    out.keywords = headerOf(obj, "Keywords");
    out.topReceived = headerOf(obj, "Received");
    // Runs while the stream and parser are still alive and copies each part's content, so the
    // result does not depend on any GMime object afterwards.
    g_mime_message_foreach(msg.get(), collectPart, &out.parts);
    out.ok = true;
    return out;
}

}  // namespace zor
