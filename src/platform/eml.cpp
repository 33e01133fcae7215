// The .eml reader on GMime.
#include "platform/eml.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "runtime/files.h"
#include "runtime/text.h"

namespace zor {

namespace {

// GMime must be initialised before its other calls, and call_once keeps that to one time across
// threads.
void gmimeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// A missing or undecodable date gives a default EmlTime. The fields are taken as the decoded date
// holds them, with no conversion to local time here.
EmlTime timeOf(const char* text) {
    EmlTime t;
    if (!text) return t;
    GDateTime* d = g_mime_utils_header_decode_date(text);
    if (!d) return t;
    t = {g_date_time_get_year(d),  g_date_time_get_month(d),  g_date_time_get_day_of_month(d),
         g_date_time_get_hour(d),  g_date_time_get_minute(d), g_date_time_get_second(d)};
    g_date_time_unref(d);
    return t;
}

void addresses(InternetAddressList* list, std::vector<EmlAddress>& out) {
    if (!list) return;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        // Only single mailboxes are taken. A named group is skipped together with its members.
        if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;
        const char* name = internet_address_get_name(a);
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
        out.push_back({name ? name : "", addr ? addr : ""});
    }
}

// Carries the message being filled through the untyped user pointer of g_mime_message_foreach.
struct Walk {
    EmlMessage* m;
};

std::string contentOf(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content) return {};
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, mem);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    // The byte array belongs to the memory stream, so it has to be copied before the stream is
    // released.
    std::string out(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(mem);
    return out;
}

void visit(GMimeObject*, GMimeObject* part, gpointer data) {
    auto* m = static_cast<Walk*>(data)->m;
    // Multipart containers are not GMimePart objects and stop here; the iteration hands over their
    // children separately.
    if (!GMIME_IS_PART(part)) return;
    GMimePart* p = GMIME_PART(part);
    // A file name alone makes a part an attachment, so a named text part is not mistaken for the
    // body. An attachment without a name is listed as an empty string, which keeps the count
    // right.
    if (g_mime_part_is_attachment(p) || g_mime_part_get_filename(p)) {
        const char* fn = g_mime_part_get_filename(p);
        m->attachments.push_back(fn ? fn : "");
        return;
    }
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    // The first text of each kind that is not empty wins; later ones are ignored.
    if (g_mime_content_type_is_type(ct, "text", "html") && m->htmlbody.empty()) {
        GMimeTextPart* tp = GMIME_IS_TEXT_PART(part) ? GMIME_TEXT_PART(part) : nullptr;
        if (tp) {
            // This returns a newly allocated string that the caller must free. g_free accepts
            // null.
            char* t = g_mime_text_part_get_text(tp);
            m->htmlbody = t ? t : "";
            g_free(t);
        } else {
            m->htmlbody = contentOf(p);
        }
    } else if (g_mime_content_type_is_type(ct, "text", "plain") && m->body.empty()) {
        GMimeTextPart* tp = GMIME_IS_TEXT_PART(part) ? GMIME_TEXT_PART(part) : nullptr;
        if (tp) {
            char* t = g_mime_text_part_get_text(tp);
            m->body = t ? t : "";
            g_free(t);
        } else {
            m->body = contentOf(p);
        }
    }
}

}  // namespace

std::optional<EmlMessage> readEml(const std::string& path) {
    gmimeOnce();
    auto text = runtime::readWholeFile(path);
    if (!text) return std::nullopt;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text->data(), text->size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!msg) return std::nullopt;
    EmlMessage m;
    GMimeObject* obj = GMIME_OBJECT(msg);
    addresses(g_mime_message_get_to(msg), m.recipients);
    std::vector<EmlAddress> cc;
    addresses(g_mime_message_get_cc(msg), cc);
    // Joins the addresses only, without names: two Cc entries give "a; b". The same entries are
    // then added to the recipients, after those from To.
    for (std::size_t i = 0; i < cc.size(); ++i) m.cc += (i ? "; " : "") + cc[i].address;
    m.recipients.insert(m.recipients.end(), cc.begin(), cc.end());
    m.senton = timeOf(g_mime_object_get_header(obj, "Date"));
    if (const char* received = g_mime_object_get_header(obj, "Received")) {
        std::string r = received;
        // The time in a Received header follows its last semicolon, hence the search from the end.
        // Without a semicolon the received time keeps its default.
        std::size_t semi = r.rfind(';');
        if (semi != std::string::npos) m.receivedtime = timeOf(r.substr(semi + 1).c_str());
    }
    if (const char* s = g_mime_message_get_subject(msg)) m.subject = s;
    if (const char* k = g_mime_object_get_header(obj, "Keywords")) {
        // Turns encoded words into readable text; the raw header serves when decoding gives
        // nothing.
        char* dec = g_mime_utils_header_decode_text(nullptr, k);
        m.categories = trim(dec ? dec : k);
        g_free(dec);
    }
    // The size is that of the whole file, with headers and encoded attachments.
    m.size = static_cast<long long>(text->size());
    std::vector<EmlAddress> from;
    addresses(g_mime_message_get_from(msg), from);
    // Only the first sender is used. Without one, the three sender fields keep their defaults.
    if (!from.empty()) {
        m.sendername = from[0].name;
        m.senderemailaddress = from[0].address;
        m.senderemailtype = "SMTP";
    }
    Walk w{&m};
    g_mime_message_foreach(msg, visit, &w);
    g_object_unref(msg);
    return m;
}

std::vector<EmlMessage> emlFolderSelection(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code ec;
    // The error code keeps a missing or unreadable folder from throwing when it is opened; the
    // loop then has no entries and the result is empty. Subfolders are not searched.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        if (lower(e.path().extension().string()) == ".eml") paths.push_back(e.path().string());
    }
    // Directory order is unspecified, so sorting by path gives a repeatable selection. Files that
    // readEml cannot read are left out below.
    std::sort(paths.begin(), paths.end());
    std::vector<EmlMessage> out;
    for (const auto& p : paths)
        if (auto m = readEml(p)) out.push_back(std::move(*m));
    return out;
}

}  // namespace zor
