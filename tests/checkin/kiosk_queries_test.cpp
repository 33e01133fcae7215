// The kiosk's two hot paths, the client search and the waiting-room
// refresh, as the database runs them: every statement they run on `client`
// and `appointm` (caught as it runs) is planned as a search through the
// catalogue's tags, never a scan of the table; and a search or refresh made
// again changes no schema, so the connection's prepared statements stay
// compiled.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "checkin/checkin_test_data.h"
#include "checkin/client_search.h"
#include "checkin/waiting_room.h"

namespace zor::checkin::testing {
namespace {

// The SQL text of every statement the connection starts while it lives.
class StatementLog {
public:
    explicit StatementLog(sqlite3* db) : db_(db) { sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::note, this); }
    ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // The statements that name `table` (as a whole word), each once.
    std::vector<std::string> naming(const std::string& table) const {
        std::vector<std::string> out;
        for (const auto& sql : sql_) {
            std::string l = zor::lower(sql);
            for (auto p = l.find(table); p != std::string::npos; p = l.find(table, p + 1)) {
                auto word = [&](std::size_t i) {
                    return i < l.size() && (std::isalnum(static_cast<unsigned char>(l[i])) || l[i] == '_');
                };
                if ((p == 0 || !word(p - 1)) && !word(p + table.size())) {
                    if (std::find(out.begin(), out.end(), sql) == out.end()) out.push_back(sql);
                    break;
                }
            }
        }
        return out;
    }

private:
    static int note(unsigned, void* self, void* stmt, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql) static_cast<StatementLog*>(self)->sql_.emplace_back(sql);
        return 0;
    }
    sqlite3* db_;
    std::vector<std::string> sql_;
};

class KioskQueriesTest : public CheckinDataTest {
protected:
    KioskQueriesTest() {
        addClient("00001ABC123", "Mary", "O'Brien", Date::fromYmd(1990, 1, 20));
        addClient("00002ABC123", "John", "Smith", Date::fromYmd(1980, 3, 5));
        addClient("00003ABC123", "Jane", "Smith", Date::fromYmd(1982, 7, 9));
        addUser("ZOE", "YES", "Physiotherapy");
        writeOnDuty({{"ZOE", "1"}});
        cx.db.execute("INSERT INTO main.appointm (aptindex, clientname, date, time, arrived) VALUES "
                      "('K1', 'Mary O''Brien', :d, '09:00', 1)",
                      {{"d", Value(cx.db.clock().today())}});
    }

    // The query plan's lines of a statement (parameters left unbound). Of a
    // select into a cursor, the select's: the cursor is closed by now.
    std::vector<std::string> plan(std::string sql) {
        if (sql.rfind("INSERT INTO temp.", 0) == 0) sql = sql.substr(sql.find("SELECT "));
        runtime::Statement st(cx.db.conn(), "EXPLAIN QUERY PLAN " + sql);
        std::vector<std::string> lines;
        while (st.step()) lines.push_back(st.columnText(3));
        return lines;
    }

    // Every statement naming `table` reads it through the tag `tag` and
    // never scans it; at least one statement named it.
    void expectSearchedThrough(const StatementLog& log, const std::string& table, const std::string& tag,
                               const std::string& what) {
        std::vector<std::string> statements = log.naming(table);
        ASSERT_FALSE(statements.empty()) << what << ": no statement read " << table;
        for (const auto& sql : statements) {
            bool throughTag = false;
            for (const auto& line : plan(sql)) {
                EXPECT_EQ(line.find("SCAN " + table), std::string::npos) << what << ": " << sql << "\n  " << line;
                if (line.find("USING INDEX " + table + "." + tag + " ") != std::string::npos) throughTag = true;
            }
            EXPECT_TRUE(throughTag) << what << ": " << sql << " does not use " << table << "." << tag;
        }
    }

    double tempSchemaVersion() { return cx.db.scalar("PRAGMA temp.schema_version")->number(); }
};

TEST_F(KioskQueriesTest, SearchReadsClientsThroughTheSurnameTag) {
    const struct {
        const char* name;
        SearchInputs in;
        std::size_t found;
    } cases[] = {
        {"surname", {"SMITH", "", "", ""}, 2},
        {"surname and first name", {"SMITH", "JOHN", "", ""}, 1},
        {"surname, first name and birthday", {"SMITH", "JOHN", "March", "5"}, 1},
        {"surname and birth month", {"SMITH", "", "July", ""}, 1},
    };
    for (const auto& c : cases) {
        StatementLog log(cx.db.conn().handle());
        EXPECT_EQ(findClients(cx, c.in).size(), c.found) << c.name;
        expectSearchedThrough(log, "client", "usurname", c.name);
    }
}

TEST_F(KioskQueriesTest, RefreshReadsTodaysAppointmentsThroughTheDateTag) {
    StatementLog log(cx.db.conn().handle());
    SummaryData s = dosummary(cx, onDutyFilePath(ds->root));
    EXPECT_EQ(s.waiting, std::vector<std::string>{"Mary O'Brien"});
    EXPECT_EQ(s.onduty[0], "ZOE");
    expectSearchedThrough(log, "appointm", "date", "refresh");
}

TEST_F(KioskQueriesTest, SearchesAndRefreshesMadeAgainChangeNoSchema) {
    const std::string onDuty = onDutyFilePath(ds->root);
    findClients(cx, {"SMITH", "JOHN", "", ""});
    dosummary(cx, onDuty);
    heretosee(cx, "Assessment", 880, onDuty);
    const double version = tempSchemaVersion();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(findClients(cx, {"SMITH", "", "", ""}).size(), 2u);
        EXPECT_EQ(findClients(cx, {"SMITH", "JANE", "", ""}).size(), 1u);
        EXPECT_EQ(findClients(cx, {"NOBODY", "", "", ""}).size(), 0u);
        EXPECT_EQ(dosummary(cx, onDuty).waiting.size(), 1u);
        EXPECT_EQ(heretosee(cx, "Assessment", 880, onDuty).buttons.size(), 1u);
    }
    EXPECT_EQ(tempSchemaVersion(), version);
    EXPECT_FALSE(cx.db.used("ctemp"));
    EXPECT_FALSE(cx.db.used("cwaiting"));
    EXPECT_FALSE(cx.db.tableExists("ctemp"));
}

}  // namespace
}  // namespace zor::checkin::testing
