// Custom-form answers in merged text (see customform_answers.h).
//
// The question lines found go into the cursor `mergetemp`, the client's
// answers into `formstemp`; both are closed before the look-up returns and
// the caller's work area is selected again. Question ids and client numbers
// compare exactly, and an empty one matches nothing.
#include "correspondence/customform_answers.h"

#include <cctype>
#include <optional>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "records/treatment.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

using runtime::Value;
using runtime::WorkArea;

namespace {

constexpr const char* kQuestions = "mergetemp";
constexpr const char* kAnswers = "formstemp";
constexpr int kLastItem = 8;     // text1..8, number1..8, date1..8
constexpr int kLastOption = 12;  // check1..12, subhead1..12, merge1..12


std::string replaceAll(std::string s, const std::string& what) {
    if (what.empty()) return s;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
    return s;
}

struct WorkCursors {
    Context& cx;
    runtime::SelectedAreaGuard keep;
    explicit WorkCursors(Context& c) : cx(c), keep(c.db) {}
    ~WorkCursors() {
        for (const char* alias : {kQuestions, kAnswers})
            if (cx.db.used(alias)) cx.db.close(alias);
    }
};

// Moves to the first row whose field equals the value exactly; false at eof.
bool locate(WorkArea& wa, const char* field, const std::string& value) {
    for (wa.goTop(); !wa.eof(); wa.skip())
        if (textEqualsExact(wa.get(field).text(), value)) return true;
    return false;
}

// The item number of a suffix ":<digits>"; nullopt for any other suffix.
std::optional<int> itemNumber(std::string_view xsuffix) {
    if (xsuffix.size() < 2 || xsuffix[0] != ':') return std::nullopt;
    int n = 0;
    for (char c : xsuffix.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        if (n < 1000) n = n * 10 + (c - '0');
    }
    return n;
}

// Pieces of an answer's text: a written piece is followed by one blank; a
// merge text is taken as stored.
struct Pieces {
    std::string out;
    void piece(std::string_view s) { out += trim(s) + " "; }
    void asStored(const std::string& s) { out += s; }
};

class Answer {
public:
    Answer(const WorkArea& q, const WorkArea& a) : q_(q), a_(a) {}

    int ftype() const { return static_cast<int>(q_.get("ftype").number()); }
    int quantity() const { return static_cast<int>(q_.get("quantity").number()); }
    std::string notes() const { return trim(a_.get("notes").text()) + " "; }
    std::string subhead(int i) const { return q_.get("subhead" + std::to_string(i)).text(); }
    Value merge(int i) const { return q_.get("merge" + std::to_string(i)); }
    bool ticked(int i) const { return a_.get("check" + std::to_string(i)).logical(); }

    // The answer of item i of a text, number or date question, written.
    std::string item(int i) const {
        const std::string n = std::to_string(i);
        switch (ftype()) {
            case 1:
            case 4: return trim(a_.get("text" + n).text()) + " ";
            case 2: {
                const int len = static_cast<int>(q_.get("len").number());
                const int dec = static_cast<int>(q_.get("dec").number());
                const double x = a_.get("number" + n).number();
                return trim(len > 0 ? runtime::formatNumber(x, len, dec) : runtime::formatNumber(x, dec)) + " ";
            }
            case 3: return runtime::toBritish(a_.get("date" + n).date()) + " ";
            default: return {};
        }
    }
    // A ticked box or a chosen option: its merge text, else its caption.
    std::string option(int i) const {
        Value m = merge(i);
        if (!m.isEmpty()) return m.text();
        return trim(subhead(i)) + " ";
    }

    std::string allItems() const {
        Pieces p;
        const int type = ftype();
        const int n = quantity();
        if (type == 1 || type == 4 || type == 2 || type == 3) {
            for (int i = 1; i <= n && i <= kLastItem; ++i) {
                if (!blank(subhead(i))) p.piece(subhead(i));
                p.out += item(i);
            }
        } else if (type == 5) {
            for (int i = 1; i <= n && i <= kLastOption; ++i)
                if (ticked(i)) p.asStored(option(i));
        } else if (type == 6) {
            const int radio = static_cast<int>(a_.get("radio").number());
            if (radio >= 1 && radio <= kLastOption) p.asStored(option(radio));
        } else if (type == 10) {
            // "7 on a scale of 0 to 10 ": the default texts carry their own blank.
            if (!merge(1).isEmpty()) p.asStored(merge(1).text());
            p.piece(runtime::formatNumber(a_.get("number1").number(), 0));
            p.asStored(!merge(2).isEmpty() ? merge(2).text() : "on a scale of ");
            p.piece(runtime::formatNumber(q_.get("minvalue").number(), 0));
            p.asStored(!merge(3).isEmpty() ? merge(3).text() : "to ");
            p.piece(runtime::formatNumber(q_.get("maxvalue").number(), 0));
        }
        return p.out;
    }

private:
    const WorkArea& q_;
    const WorkArea& a_;
};

}  // namespace

std::string getcustomformmergefield(Context& cx, const std::string& xsuffix) {
    WorkArea* q = cx.db.area(kQuestions);
    WorkArea* a = cx.db.area(kAnswers);
    if (!q || !a || q->eof() || a->eof()) return {};
    const Answer ans(*q, *a);
    const int type = ans.ftype();
    const bool known =
        type == 1 || type == 2 || type == 3 || type == 4 || type == 5 || type == 6 || type == 7 || type == 10;
    if (!known) return {};
    const std::string suffix = upper(xsuffix);
    if (type == 7 || startsWith(suffix, ":N")) return ans.notes();
    const bool itemKind = type == 1 || type == 2 || type == 3 || type == 4 || type == 5;
    if (itemKind && ans.quantity() == 1) {
        if (type != 5) return ans.item(1);
        if (!ans.ticked(1)) return {};
        if (!ans.merge(1).isEmpty()) return ans.merge(1).text();
        return trim(blank(ans.subhead(1)) ? q->get("heading").text() : ans.subhead(1)) + " ";
    }
    if (auto n = itemNumber(suffix); itemKind && n) {
        const int last = type == 5 ? kLastOption : kLastItem;
        if (*n < 1 || *n > last) return {};
        if (type != 5) return ans.item(*n);
        return ans.ticked(*n) ? ans.option(*n) : std::string();
    }
    return ans.allItems();
}

std::string customformlookup(Context& cx, MergeContext& mc, bool /*skipprompt: the choice form opens all the same*/) {
    runtime::ProcFrame frame(cx.db, "CUSTOMFORMLOOKUP");
    WorkCursors cursors(cx);

    // 1. The item suffix, removed from the marker and from the code name.
    std::string marker = upper(mc.xthistext);
    std::string name = upper(mc.lcmergefield);
    std::string xsuffix = "*";
    if (auto colon = marker.find(':'); colon != std::string::npos) {
        auto gt = marker.find('>', colon);
        xsuffix = marker.substr(colon, gt == std::string::npos ? std::string::npos : gt - colon);
        marker = replaceAll(marker, xsuffix);
        name = replaceAll(name, xsuffix);
    }
    auto cancelled = [&](const std::string& text) {
        mc.xprefix = "*";
        return text;
    };

    // 2. The question lines whose stored merge field begins with the marker
    // or the code name; an empty name names no question.
    int found = 0;
    if (!blank(name))
        found = dosqlselect(cx, "*", "zorform2", "CURSOR", kQuestions,
                            "zbegins(upper(mergefield), :zor_marker) OR zbegins(upper(mergefield), :zor_name)", "", "",
                            "", {{"zor_marker", Value(marker)}, {"zor_name", Value(name)}});
    if (found <= 0 || !cx.db.used(kQuestions)) return cancelled("{" + name + " Not Found}");

    // 3. Their question ids, each a value of its own.
    std::vector<std::string> ids;
    WorkArea& questions = *cx.db.area(kQuestions);
    for (questions.goTop(); !questions.eof(); questions.skip()) {
        std::string id = rtrim(questions.get("questionid").text());
        if (!blank(id)) ids.push_back(id);
    }

    // 4. The merge client's answers to them in the form or the episode, newest first.
    const std::string client = rtrim(mc.clientno());
    int answers = 0;
    if (!ids.empty() && !blank(client)) {
        std::string where = "clientno = :zor_client AND questionid IN (";
        runtime::Params params = {{"zor_client", Value(client)}};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string p = "zor_q" + std::to_string(i);
            where += (i ? ", :" : ":") + p;
            params.emplace_back(p, Value(ids[i]));
        }
        where += ")";
        bool scoped = true;
        if (!blank(cx.g.gformno)) {
            where += " AND formno = :zor_formno";
            params.emplace_back("zor_formno", Value(rtrim(cx.g.gformno)));
        } else {
            if (blank(cx.g.gtreatid)) setglobaltreatid(cx, client);
            if (blank(cx.g.gtreatid)) scoped = false;
            where += " AND treatid = :zor_treat";
            params.emplace_back("zor_treat", Value(rtrim(cx.g.gtreatid)));
        }
        if (scoped)
            answers = dosqlselect(cx, "*", "forms", "CURSOR", kAnswers, where, "",
                                  "adddate DESC, addtime DESC, indexkey", "", params);
    }
    if (answers <= 0 || !cx.db.used(kAnswers)) return cancelled("{" + name + " - No Value Found}");

    // 5. The newest answer, or the user's choice among several.
    WorkArea& rows = *cx.db.area(kAnswers);
    rows.goTop();
    std::string xformindexkey = rtrim(rows.get("indexkey").text());
    if (answers > 1) {
        xformindexkey.clear();
        if (cx.host) {
            const std::string current = rtrim(cx.host->clientno());
            if (blank(current) || current != client) cx.host->setClientno(client);
            xformindexkey = rtrim(cx.host->customformselect(kAnswers, rtrim(rows.get("indexkey").text())));
        }
    }
    // 6. and 7. The chosen answer with its own question line.
    if (blank(xformindexkey)) return "{" + name + " - No Value Selected}";
    if (!locate(rows, "indexkey", xformindexkey) ||
        !locate(questions, "questionid", rtrim(rows.get("questionid").text())))
        return "{" + name + " - Value Not Found}";
    return getcustomformmergefield(cx, xsuffix);
}

}  // namespace zor
