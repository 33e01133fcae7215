// Composing an e-mail as MIME text (GMime), standing in for the mail
// component's message building.
//
// The message is UTF-8 throughout: headers that need it are encoded as
// RFC 2047 words, bodies are quoted-printable or base64 as GMime chooses.
// A plain message is one text/plain part; an HTML message is text/html, or
// multipart/related when it embeds images (each referenced as "cid:");
// attachments make the whole multipart/mixed.
//
// Images: an <img> whose src is a relative path that resolves, after "."
// and ".." and links, to a file inside the base folder is embedded; any
// other reference (a URL, an absolute path, one leaving the folder) is left
// as it stands and nothing is fetched.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zor {

struct MimeAddress {
    std::string name;     // display name; CR and LF are dropped
    std::string address;
};

struct MimeAttachment {
    std::string name;  // the name it is attached under ("" = the file's own name)
    std::string path;  // absolute path of the file
};

struct MimeMessage {
    MimeAddress from;
    std::vector<MimeAddress> to;
    std::vector<MimeAddress> cc;
    std::string subject;   // CR and LF are dropped
    bool html = false;
    std::string body;      // plain text, or the HTML text when `html`
    std::string htmlBase;  // folder against which the HTML's images resolve; "" = none embedded
    std::vector<MimeAttachment> attachments;
};

// Whether `address` may stand in an envelope: not empty, no blank, no
// control character, no "<" or ">".
bool mailAddressAcceptable(const std::string& address);

struct MimeOutcome {
    bool ok = false;
    std::string text;   // the message, lines ending CR LF
    std::string error;  // why not (an attachment that cannot be read)
};

MimeOutcome composeMime(const MimeMessage& message);

// The parts of a message read back (tests, the .eml reader): header values
// decoded to UTF-8.
struct MimePart {
    std::string contentType;  // "text/plain", "image/png", ...
    std::string filename;     // of an attachment, "" otherwise
    std::string contentId;    // "" when none
    std::string content;      // decoded bytes
};
struct ParsedMime {
    bool ok = false;
    std::string subject, from, to, cc, date, keywords, topReceived;
    std::vector<MimePart> parts;  // leaf parts in order
};
ParsedMime parseMime(const std::string& text);

}  // namespace zor
