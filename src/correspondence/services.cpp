// The practitioner and medical-history values of the merge engine: a
// practitioner's title and registration number from `uprofile`, and a
// client's answer to one question of the medical-history questionnaire.
#include "correspondence/services.h"

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/tables.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

using runtime::Value;

namespace {

// The first row of a one-table select into a scratch array; empty when the
// select found nothing or failed.
std::vector<Value> firstRow(Context& cx, std::string_view columns, std::string_view table, std::string_view where,
                            const runtime::Params& params) {
    const char* scratch = "zor_servicesrow";
    cx.db.vars.setArray(scratch, {});
    int n = dosqlselect(cx, columns, table, "ARRAY", scratch, where, "", "", "", params);
    std::vector<Value> row;
    const auto* rows = cx.db.vars.findArray(scratch);
    if (n > 0 && rows && !rows->empty()) row = rows->front();
    cx.db.vars.setArray(scratch, {});
    return row;
}

// One field of the practitioner's `uprofile` row, trimmed; "" when the user
// is unknown or the select failed.
std::string uprofileField(Context& cx, std::string_view field, std::string_view practitioner) {
    const std::string user = rtrim(practitioner);
    if (trim(user).empty()) return "";
    auto row = firstRow(cx, field, "uprofile", "user_name = :zor_user", {{"zor_user", Value(user)}});
    return row.empty() ? std::string() : trim(row.front().text());
}

// The key of the n-th question of `medhistq` in stored order; nullopt when
// the questionnaire has fewer than n questions. The table is left as found:
// closed when this call opened it, else on its row and order.
std::optional<std::string> nthQuestionId(Context& cx, int n) {
    runtime::SelectedAreaGuard reselect(cx.db);
    bool wasused = false;
    if (!opendbf(cx, wasused, "medhistq")) return std::nullopt;
    runtime::WorkArea& q = cx.db.selectedArea();
    const auto saved = q.position();
    std::optional<std::string> id;
    if (n >= 1 && q.rowCount() >= n) {
        q.setOrder("");
        q.goTop();
        q.skip(n - 1);
        if (!q.eof()) id = q.get("questionid").text();
    }
    if (wasused)
        q.restore(saved);
    else
        closedbf(cx, "medhistq");
    return id;
}

}  // namespace

std::string getpractitle(Context& cx, std::string_view practitioner) {
    return uprofileField(cx, "user_title", practitioner);
}

std::string getpracregno(Context& cx, std::string_view practitioner) {
    return uprofileField(cx, "registerno", practitioner);
}

// Question n is the n-th row of `medhistq` as the questions are stored now:
// a deleted question is gone at once, so it is not counted.
std::string getmedicalhistory(Context& cx, std::string_view clientno, int n, bool notes) {
    const std::string number = std::to_string(n);
    auto questionid = nthQuestionId(cx, n);
    if (!questionid) return "Question " + number + " not found";
    const std::string client = rtrim(clientno);
    std::vector<Value> row;
    if (!trim(client).empty() && !trim(*questionid).empty())
        row = firstRow(cx, "answer, notes", "medhist", "clientno = :zor_client AND questionid = :zor_question",
                       {{"zor_client", Value(client)}, {"zor_question", Value(rtrim(*questionid))}});
    if (row.size() < 2) return "question " + number + " not answered";
    return notes ? row[1].text() : row[0].text();
}

}  // namespace zor
