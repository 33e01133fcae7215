// Reading a stored e-mail (.eml, RFC 5322) with GMime: what a mail item of
// the mail client offers, for copying an e-mail into the activity log.
// Dates are the wall-clock time each header states, in its own zone: the
// sent time from `Date:`, the received time from the topmost `Received:`
// (the text after its last ";"); categories from `Keywords:`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zor {

struct EmlAddress {
    std::string name, address;
};

struct EmlTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool empty() const { return year == 0; }
};

struct EmlMessage {
    std::vector<EmlAddress> recipients;  // To, then Cc, as the item's recipients list holds them
    std::string cc;                      // the Cc header's addresses as text
    EmlTime senton, receivedtime;
    std::string subject;
    std::vector<std::string> attachments;  // the attachments' file names
    std::string categories;
    long long size = 0;                    // bytes of the stored message
    std::string sendername, senderemailaddress, senderemailtype;
    std::string htmlbody, body;
};

// The message stored at `path`; nullopt when it cannot be read or parsed.
std::optional<EmlMessage> readEml(const std::string& path);

// A mail-client selection over a folder: every readable ".eml" file in it
// (not in its subfolders), in name order.
std::vector<EmlMessage> emlFolderSelection(const std::string& folder);

}  // namespace zor
