// The merge services of the procedure library: single codes, whole
// documents, client fields of the current letter and the merge menus'
// selection action.
#include "correspondence/merge_services.h"

#include <cmath>
#include <cstdio>

#include "foundation/context.h"
#include "foundation/tables.h"
#include "runtime/date.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

using runtime::Value;

std::optional<MarkerSpan> findMarker(std::string_view text, std::size_t from) {
    if (from > text.size()) return std::nullopt;
    const std::size_t open = text.find("<<", from);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = text.find(">>", open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    // The last "<<" that begins before the ">>": "<<<<A>>" is "<<A>>" after
    // a stray "<<", "<<<A>>" is "<<A>>" after a stray "<".
    const std::size_t start = text.rfind("<<", close - 2);
    return MarkerSpan{start, close + 2 - start};
}

void setMergeCode(MergeContext& mc, std::string_view marker) {
    mc.lcfoundtext = std::string(marker);
    if (marker.size() >= 4 && marker[3] == ':') {
        mc.xprefix = upper(marker.substr(2, 1));
        mc.xthistext = "<<" + upper(marker.substr(4));
    } else {
        mc.xprefix = "*";
        mc.xthistext = upper(marker);
    }
    mc.lcmergefield = mc.xthistext.size() >= 4 ? mc.xthistext.substr(2, mc.xthistext.size() - 4) : std::string();
    mc.lclength.reset();
}

std::string mergefield(Context& cx, MergeContext& mc, std::string_view marker, const MergeFieldEngine& engine) {
    runtime::ProcFrame frame(cx.db, "MERGEFIELD");
    runtime::SelectedAreaGuard reselect(cx.db);
    setMergeCode(mc, marker);
    return engine(cx, mc, true);
}

void resolvewordmergefields(Context& cx, MergeContext& mc, Document& doc, const MergeFieldEngine& engine) {
    runtime::ProcFrame frame(cx.db, "RESOLVEWORDMERGEFIELDS");
    runtime::SelectedAreaGuard reselect(cx.db);
    for (int story = 0; story < doc.storyCount(); ++story) {
        for (int merged = 0; merged < kMaxMergesPerText; ++merged) {
            const std::string text = doc.storyText(story);
            auto marker = findMarker(text);
            if (!marker) break;
            setMergeCode(mc, std::string_view(text).substr(marker->start, marker->length));
            std::string result = engine(cx, mc, false);
            doc.replaceText(story, marker->start, marker->length, result);
        }
    }
    doc.updateFields();
}

namespace {

// STR(n): rounded to a whole number (halves away from zero), right-aligned
// in 10 characters; asterisks when it does not fit.
std::string str10(double n) {
    const double r = std::round(n);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
    std::string s = buf;
    if (s.size() > 10) return std::string(10, '*');
    return padl(s, 10);
}

// The value as the letter layouts print it, by the field's type.
std::string fieldText(const runtime::FieldDef& f, const Value& v) {
    switch (f.type) {
    case 'D':
    case 'T': return runtime::toBritish(v.date());
    case 'N':
    case 'F':
    case 'I':
    case 'Y': return str10(v.number());
    case 'L': return v.logical() ? "Yes" : "No";
    default: return trim(v.text());
    }
}

// The field of the work area whose name is `name` (any case, nothing else
// taken off or added); nullptr when there is none.
const runtime::FieldDef* exactField(const runtime::WorkArea& wa, std::string_view name) {
    for (const auto& f : wa.fields())
        if (iequals(f.name, name)) return &f;
    return nullptr;
}

}  // namespace

std::string resolvefield(Context& cx, std::string_view name) {
    runtime::ProcFrame frame(cx.db, "RESOLVEFIELD");
    runtime::SelectedAreaGuard reselect(cx.db);
    std::string field(name);
    if (field.size() > 2 && field[1] == ':') field = field.substr(2);
    std::string result = "<<" + field + ">>";

    runtime::WorkArea* mail = cx.db.area("mail");
    if (!mail || mail->eof() || !mail->field("clientno")) return result;
    const std::string clientno = rtrim(mail->get("clientno").text());
    if (trim(clientno).empty()) return result;

    bool wasused = false;
    if (!opendbf(cx, wasused, "client")) return result;
    runtime::WorkArea& client = cx.db.selectedArea();
    const auto saved = client.position();
    client.setOrder("clientno");
    if (client.seek(Value(clientno), runtime::SeekMode::Exact)) {
        if (const runtime::FieldDef* f = exactField(client, field)) result = fieldText(*f, client.get(f->name));
    }
    if (wasused)
        client.restore(saved);
    else
        closedbf(cx, "client");
    return result;
}

void MergePopupValid(std::string& rmwhat, std::string_view code) { rmwhat = std::string(code); }

}  // namespace zor
