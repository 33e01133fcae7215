// Tests of shared and exclusive use across programs: a child process opens a
// table of the data set and holds it until told to end; meanwhile this
// process's use that conflicts is refused with 1705, and it succeeds once
// the child has gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime_fixture.h"

namespace zor::runtime {
namespace {

using testing::errorNumberOf;
using testing::TempFolder;

// A child process that connects to the data set, uses `table` shared or
// exclusively, reports 'R' (ready) or 'F' (failed) on a pipe and holds the
// table until its parent writes to (or closes) the other pipe.
class Holder {
public:
    Holder(const std::string& dataFolder, const std::string& tempFolder, const std::string& table, bool exclusive) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            char answer = 'R';
            try {
                Session s;
                s.connect(dataFolder, tempFolder);
                s.use(table, {}, exclusive);
                if (::write(up[1], &answer, 1) != 1) _exit(2);
                char c;
                (void)!::read(down[0], &c, 1);
            } catch (...) {
                answer = 'F';
                (void)!::write(up[1], &answer, 1);
            }
            _exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        fromChild_ = up[0];
        toChild_ = down[1];
        char c = 0;
        if (::read(fromChild_, &c, 1) != 1) c = 'F';
        ready_ = c == 'R';
    }
    ~Holder() { end(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool ready() const { return ready_; }
    // Tells the child to let go and waits for it to end.
    void end() {
        if (pid_ <= 0) return;
        char c = 'Q';
        // A child that failed may have ended already: writing to its pipe
        // must not raise SIGPIPE, which would end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        (void)!::write(toChild_, &c, 1);
        ::close(toChild_);
        ::close(fromChild_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1, toChild_ = -1;
    bool ready_ = false;
};

class LockTest : public ::testing::Test {
protected:
    LockTest() {
        Session s;
        s.connect(data(), temp(), true);
        s.execute(createTableSql("main", "client", {{"surname", 'C', 20, 0}}));
        s.execute(createTableSql("main", "appointm", {{"time", 'C', 8, 0}}));
        s.execute("INSERT INTO client VALUES ('SMITH')");
    }
    std::string data() const { return tmp.path() + "live/data/"; }
    std::string temp() const { return tmp.path() + "temp/"; }

    TempFolder tmp;
};

TEST_F(LockTest, ExclusiveUseRefusedWhileAnotherProgramHoldsTheTableShared) {
    Session s;
    s.connect(data(), temp());
    {
        Holder child(data(), temp(), "client", false);
        ASSERT_TRUE(child.ready());
        EXPECT_EQ(errorNumberOf([&] { s.use("client", {}, true); }), err::kAccessDenied);
        EXPECT_FALSE(s.used("client"));
        // Shared use beside the other program is fine, and other tables are free.
        WorkArea& shared = s.use("client");
        EXPECT_EQ(shared.get("surname").text(), "SMITH");
        s.close("client");
        s.use("appointm", {}, true);
        s.close("appointm");
        child.end();
    }
    WorkArea& excl = s.use("client", {}, true);
    EXPECT_TRUE(excl.exclusive());
}

TEST_F(LockTest, SharedUseRefusedWhileAnotherProgramHoldsTheTableExclusively) {
    Session s;
    s.connect(data(), temp());
    {
        Holder child(data(), temp(), "client", true);
        ASSERT_TRUE(child.ready());
        EXPECT_EQ(errorNumberOf([&] { s.use("client"); }), err::kAccessDenied);
        EXPECT_EQ(errorNumberOf([&] { s.use("client", {}, true); }), err::kAccessDenied);
    }
    s.use("client");
    // While this program holds it shared, another program cannot have it exclusively.
    Holder child(data(), temp(), "client", true);
    EXPECT_FALSE(child.ready());
}

TEST_F(LockTest, ExclusiveUseInsideOneProgramConflictsToo) {
    Session a, b;
    a.connect(data(), temp());
    b.connect(data(), temp());
    a.use("client");
    EXPECT_EQ(errorNumberOf([&] { b.use("client", {}, true); }), err::kAccessDenied);
    a.close("client");
    b.use("client", {}, true);
    EXPECT_EQ(errorNumberOf([&] { a.use("client"); }), err::kAccessDenied);
}

}  // namespace
}  // namespace zor::runtime
