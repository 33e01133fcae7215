// Schema catalogue, correspondence group: the caller's list of documents to
// upload as PDF files `documents`, and the custom-form definitions
// `zorform1` (one row per form) that the form menus offer. Only the fields
// the library reads are catalogued; every width is chosen.
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

namespace {

TableDef documentsTable() {
    TableDef t{"documents", {}, {}};
    t.fields = {
        C("docindex", 22),  // the document's record id
        L("created"),       // false when its PDF could not be made
    };
    t.indexes = {tag("docindex", "docindex")};
    return t;
}

TableDef zorform1Table() {
    TableDef t{"zorform1", {}, {}};
    t.fields = {
        C("formid", 22),     // the form's record id
        C("heading", 60),    // the form's title
        C("category", 30),   // groups the forms in the menus
        L("inuse"),          // a form not in use is never offered
        N("consoption", 1),  // not 0: offered among the consultation forms
        L("favourite"),
    };
    t.indexes = {tag("formid", "formid"), tag("heading", "heading"), tag("category", "category")};
    return t;
}

}  // namespace

void correspondenceTables(std::vector<TableDef>& out) {
    out.push_back(documentsTable());
    out.push_back(zorform1Table());
}

}  // namespace zor::schema
