// Rows put straight into a table (see table_rows.h).
#include "support/table_rows.h"

#include "runtime/sqlite.h"

namespace zor::test {

// Builds the column list and numbered markers in step, so each marker matches its bound value: two
// fields give `VALUES (:p0, :p1)`, with `p0` and `p1` in the parameters.
void insertRow(runtime::Session& db, const std::string& table, const Row& row) {
    std::string cols, marks;
    runtime::Params p;
    for (std::size_t i = 0; i < row.size(); ++i) {
        cols += (i ? ", " : "") + runtime::quoteIdent(row[i].first);
        marks += (i ? ", :p" : ":p") + std::to_string(i);
        p.emplace_back("p" + std::to_string(i), row[i].second);
    }
    db.execute("INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")", p);
}

}  // namespace zor::test
