// The letter compiler and the letter text of the letter layout.
#include "correspondence/letter.h"

#include "correspondence/contact_codes.h"
#include "correspondence/merge_engine.h"
#include "foundation/context.h"
#include "foundation/dataenv.h"
#include "records/contact_merge.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

constexpr int kMaxReplacements = 1000;

// The next marker at or after `from`: its start and length; false when none.
bool nextMarker(const std::string& text, std::size_t from, std::size_t& start, std::size_t& length,
                std::size_t& first) {
    first = text.find("<<", from);
    if (first == std::string::npos) return false;
    std::size_t end = text.find(">>", first + 2);
    if (end == std::string::npos) return false;
    start = text.rfind("<<", end - 2);
    length = end + 2 - start;
    return true;
}

// An HTML text's line ends: line feeds dropped, carriage returns "<br>".
std::string htmlLines(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\n') continue;
        if (c == '\r') out += "<br>";
        else out += c;
    }
    return out;
}

bool isNumericField(const runtime::FieldDef* f) {
    return f && (f->type == 'N' || f->type == 'F' || f->type == 'I' || f->type == 'Y' || f->type == 'B');
}

}  // namespace

std::string CompileLetter(Context& cx, MergeContext& mc, std::string text, bool xskipprompt, bool xishtml) {
    const auto callerFound = mc.lcfoundtext;
    const auto callerLength = mc.lclength;
    std::size_t start = 0, length = 0, first = 0, from = 0;
    for (int replaced = 0; replaced < kMaxReplacements && nextMarker(text, from, start, length, first); ++replaced) {
        setmergecode(mc, std::string_view(text).substr(start, length));
        mc.lclength = static_cast<int>(length);
        std::string result =
            processmergefield(cx, mc, xskipprompt, xishtml ? MergeMarkup::Html : MergeMarkup::None);
        if (xishtml) result = htmlLines(result);
        // The engine grows the span by 2 for an empty title or department
        // line; the two characters go only when they are a line end.
        std::size_t span = length;
        if (mc.lclength && *mc.lclength == static_cast<int>(length) + 2 &&
            text.compare(start + length, 2, "\r\n") == 0)
            span += 2;
        text.replace(start, span, result);
        // Nothing before the first "<<" can start a marker, except a "<"
        // just before it that meets a "<" put in its place.
        from = first > 0 ? first - 1 : 0;
    }
    mc.lcfoundtext = callerFound;
    mc.lclength = callerLength;
    return text;
}

std::string lettertext(Context& cx, bool xnopercbar, bool xforcereplace) {
    auto v = cx.db.vars.find("lettertext");
    return lettertext(cx, v ? v->text() : std::string(), xnopercbar, xforcereplace);
}

std::string lettertext(Context& cx, const std::string& templateText, bool, bool xforcereplace) {
    runtime::SelectedAreaGuard keep(cx.db);
    runtime::WorkArea* mail = cx.db.area("mail");
    if (!mail) return "";
    cx.db.select("mail");
    const std::string stored = mail->field("lettertext") ? mail->get("lettertext").text() : std::string();
    if ((isNumericField(mail->field("agedowing")) || !trim(stored).empty()) && !xforcereplace) return stored;

    MergeContext mc;
    const std::string clientno = mail->field("clientno") ? rtrim(mail->get("clientno").text()) : std::string();
    mc.contactid = mail->field("contactid") ? rtrim(mail->get("contactid").text()) : std::string();
    mc.acontact = runtime::MemVars::Array{};
    mergecontactarray(cx, mc, *mc.contactid);

    // The client: the current-client row when it is the letter's client,
    // otherwise the letter's client read into the copy (blank without one).
    opencursor(cx, "cclient");
    runtime::WorkArea& cclient = cx.db.selectedArea();
    cclient.goTop();
    const bool current =
        !cclient.eof() && !trim(clientno).empty() && textEqualsExact(cclient.get("clientno").text(), clientno);
    if (!current) {
        loadclientcopy(cx, clientno, mc.vars);
    } else {
        cclient.scatter(mc.vars);
        mc.selectedAlias = cclient.alias();
    }
    mc.amergeclientcontact = clientcontactlinks(cx, clientno);

    return CompileLetter(cx, mc, templateText, false, false);
}

}  // namespace zor
