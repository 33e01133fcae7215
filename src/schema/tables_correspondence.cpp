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
}  // namespace

void correspondenceTables(std::vector<TableDef>& out) {
    out.push_back(documentsTable());
}

}  // namespace zor::schema
