// The demonstration data set: generated clients, users, on-duty list,
// installation settings and the kiosk's start folder.
#include "demodata/demodata.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "checkin/kiosk_run.h"
#include "checkin/waiting_room.h"
#include "foundation/installation.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "schema/dataset.h"
#include "runtime/errors.h"
#include "runtime/filelock.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "runtime/value.h"
#include "schema/dataset.h"

namespace zor::demo {

namespace fs = std::filesystem;
using runtime::Date;
using runtime::Value;

namespace {

// Surnames of the generated clients; the fixed clients' surnames are not among them.
constexpr std::array kSurnames = {
    "Smith",   "Jones",    "Taylor",    "Brown",      "Williams", "Wilson",   "Johnson", "Davies",   "Robinson",
    "Wright",  "Thompson", "Evans",     "White",      "Roberts",  "Green",    "Hall",    "Wood",     "Jackson",
    "Clarke",  "Patel",    "Khan",      "Lewis",      "James",    "Phillips", "Mason",   "Mitchell", "Rose",
    "Davis",   "Rodgers",  "Cooper",    "Morgan",     "Murphy",   "Kelly",    "O'Neill", "O'Connor", "McCarthy",
    "D'Souza", "Ahmed",    "Ali",       "Lloyd-Davies", "Bell",   "Price",    "Owen",    "Hunt",     "Fox",
    "Marsh",   "Barker",   "Ward",      "Bennett",    "Gray",     "Ellis",    "Fraser",  "Hart",     "Knight",
    "Parker",  "Shaw",     "Holmes",    "Ryan",       "Burke",    "Nguyen",   "Kowalski", "Fitzgerald"};

// A draw is an index taken modulo the list's length, so adding, removing or reordering names here
// or in the lists beside it changes which clients a given seed produces.
constexpr std::array kFemaleNames = {"Olivia", "Amelia", "Isla",   "Ava",   "Emily",  "Sophie",  "Grace",  "Lily",
                                     "Jessica", "Ella",  "Chloe",  "Mia",   "Lucy",   "Sarah",   "Emma",   "Hannah",
                                     "Ruth",   "Margaret", "Susan", "Helen", "Anne-Marie", "Zoe", "Niamh",  "Priya"};
constexpr std::array kMaleNames = {"Oliver", "George", "Harry",   "Jack",  "Jacob",  "Noah",    "Charlie", "Thomas",
                                   "James",  "William", "Daniel", "David", "Michael", "Paul",   "Mark",    "Richard",
                                   "Peter",  "Andrew",  "Sean",   "Aaron", "Jean-Luc", "Rhys",  "Arjun",   "Tomasz"};

// Each call of below consumes one value of the generator, so the results depend on the order and
// number of calls as well as on the seed. The bound must be above zero, as it is a divisor.
struct Rng {
    explicit Rng(std::uint32_t seed) : gen(seed) {}
    // Uniform enough for invented data, and the same on every platform
    // (the standard fixes mt19937's output, not the distributions').
    int below(int n) { return static_cast<int>(gen() % static_cast<std::uint32_t>(n)); }
    std::mt19937 gen;
};

// Expects a month from 1 to 12, since it indexes the table with month - 1. Century years are leap
// years only when 400 divides them: February has 29 days in 2000 but 28 in 1900.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Numbers wrap at 100000 to keep the width at five: 7 gives "00007", while 100000 would give
// "00000" again. Client numbers made from it are therefore distinct only below that count.
std::string fiveDigits(int n) {
    return padl(std::to_string(n % 100000), 5, '0');
}

// The name parts are moved into the client first, so the full name has to be joined from the
// client's own fields; the parameters may be empty by then.
DemoClient makeClient(int number, const std::string& systemId, std::string title, std::string first,
                      std::string surname, std::string sex, Date dob) {
    DemoClient c;
    c.clientno = fiveDigits(number) + systemId;
    c.title = std::move(title);
    c.firstname = std::move(first);
    c.surname = std::move(surname);
    c.sex = std::move(sex);
    c.fullname = c.title + " " + c.firstname + " " + c.surname;
    c.dob = dob;
    return c;
}

// Binary mode matters because the icon's bytes must come through unchanged. A file that cannot be
// opened gives false and leaves `text` as it was; an empty file still counts as read, so the
// caller tests for that itself.
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Replaces what the file held before. Binary mode keeps the CR LF pairs in the text exactly as the
// caller wrote them on every platform.
bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Builds 32 capital letters from the system's random source, independent of the seed. Each draw is
// used four bytes at a time from the low end; a byte of 234 or more is skipped, as it would favour
// the early letters. Byte 233 gives 233 % 26 = 25, a "Z".
std::string randomKey() {
    std::random_device rd;
    std::string key;
    while (key.size() < 32) {
        unsigned v = rd();
        // 26 * 9 = 234 values of a byte map evenly onto the letters.
        for (int i = 0; i < 4 && key.size() < 32; ++i, v >>= 8)
            if ((v & 0xFF) < 234) key += static_cast<char>('A' + (v & 0xFF) % 26);
    }
    return key;
}

}  // namespace

// The last three digits of the seed are padded to five and the two leading zeros cut off: seed 7
// becomes "00007", then "007", and the id "DEM007". Seeds that differ by a multiple of 1000 share
// an id.
std::string demoSystemId(std::uint32_t seed) {
    return std::string(kDemoSystemIdPrefix) + fiveDigits(static_cast<int>(seed % 1000)).substr(2);
}

// The six fixed clients come first and use no random draws, so they are the same for every seed
// and take the numbers 00001 to 00006. They are returned even when `count` is smaller than six.
std::vector<DemoClient> demoClients(std::uint32_t seed, int count, const std::string& systemId) {
    std::vector<DemoClient> out;
    int n = 0;
    out.push_back(makeClient(++n, systemId, "Mrs", "Mary", "O'Brien", "Female", Date::fromYmd(1961, 3, 5)));
    out.push_back(makeClient(++n, systemId, "Mr", "Owen", "Smith-Jones", "Male", Date::fromYmd(1978, 11, 22)));
    out.push_back(makeClient(++n, systemId, "Mr", "John", "Walker", "Male", Date::fromYmd(1970, 7, 14)));
    out.push_back(makeClient(++n, systemId, "Mr", "John", "Walker", "Male", Date::fromYmd(1985, 7, 2)));
    out.push_back(makeClient(++n, systemId, "Miss", "Emma", "Walker", "Female", Date::fromYmd(1992, 1, 30)));
    out.push_back(makeClient(++n, systemId, "Mr", "Peter", "Quinn", "Male", Date()));

    Rng rng(seed);
    // The draws are made in separate statements so that their order is fixed. Adding, dropping or
    // moving one shifts the values of everything drawn after it, and with them the later clients
    // of the same seed.
    while (static_cast<int>(out.size()) < count) {
        bool female = rng.below(2) == 0;
        std::string first = female ? kFemaleNames[static_cast<std::size_t>(rng.below(kFemaleNames.size()))]
                                   : kMaleNames[static_cast<std::size_t>(rng.below(kMaleNames.size()))];
        std::string surname = kSurnames[static_cast<std::size_t>(rng.below(kSurnames.size()))];
        // Gives the years 1935 to 2012, the largest draw being 77.
        int year = 1935 + rng.below(78);
        int month = 1 + rng.below(12);
        // The day depends on the year and month just drawn, so the date is a real one; 29 February
        // can come up in leap years only.
        int day = 1 + rng.below(daysInMonth(year, month));
        // About one client in forty gets no date of birth. Year, month and day have been drawn by
        // then in either case, so an empty date does not disturb the sequence.
        Date dob = rng.below(40) == 0 ? Date() : Date::fromYmd(year, month, day);
        // A woman is Miss, Mrs or Ms with about equal chance: one third is taken first, then the
        // rest is halved. This uses one or two draws for a woman and none for a man.
        std::string title = female ? (rng.below(3) == 0 ? "Miss" : (rng.below(2) ? "Mrs" : "Ms")) : "Mr";
        if (rng.below(25) == 0) title = "Dr";
        out.push_back(makeClient(++n, systemId, title, first, surname, female ? "Female" : "Male", dob));
    }
    return out;
}

// The position in this list becomes the user's order number, counted from 1. Both "0" and an empty
// last value mean not on duty, but "0" is written to the on-duty list and an empty value leaves
// the user out of it.
std::vector<DemoPractitioner> demoPractitioners() {
    return {
        {"Alice Carter", "YES", "Physiotherapist", "1"},
        {"Ben Hughes", "YES", "Physiotherapist", "1"},
        {"Chloe Patel", "YES", "Osteopath", "1"},
        {"Daniel Reed", "YES", "Chiropractor", "1"},
        {"Emma Walsh", "YES", "Sports Therapist", "1"},
        {"Fiona Grant", "YES", "Physiotherapist", "0"},
        {"George Moss", "YES", "Osteopath", ""},
        {"Hannah Lee", "", "Reception", "1"},
        {"Ian Brooks", "YES", "Sports Therapist", "0"},
        {"Julia Stone", "YES", "Chiropractor", "1"},
    };
}

Result<DemoDataSet> createDemoData(const DemoOptions& options) {
    using checkin::kIconFileName;
    using checkin::kOnDutyFileName;
    using checkin::kSettingsFileName;
    // Both inputs are checked before any folder or file is made, so a call with a missing root or
    // icon leaves the disk untouched.
    if (options.dataRoot.empty()) return Result<DemoDataSet>::failure("no data root given");
    std::string icon;
    if (!readText(options.iconFile, icon) || icon.empty())
        return Result<DemoDataSet>::failure("cannot read the kiosk's icon file " + options.iconFile);

    DemoDataSet made;
    std::error_code ec;
    // The root is written into the kiosk's settings as DATABASE, so it is made absolute; a
    // relative path would depend on the folder the kiosk is started from. The closing slash is
    // needed because file names are appended directly.
    std::string root = fs::absolute(options.dataRoot, ec).lexically_normal().string();
    root = runtime::withSlash(root);
    std::string start = options.startFolder.empty() ? root + "kiosk" : options.startFolder;
    start = fs::absolute(start, ec).lexically_normal().string();
    start = runtime::withoutSlash(start);
    made.startFolder = start;
    made.systemId = demoSystemId(options.seed);

    runtime::DataSetPaths paths{root, kDemoDataSet};
    if (!runtime::makeFolders(root)) return Result<DemoDataSet>::failure("cannot make the data root " + root);
    // The start folder's files; `onlyMissing` leaves those that are there.
    auto writeStartFolder = [&](bool onlyMissing) -> Status {
        if (!runtime::makeFolders(start)) return Status::failure("cannot make the start folder " + start);
        const std::string ini = "DEMO=YES\r\nDATABASE=" + root + "\r\nSHUTDOWNSURNAME=" + kDemoShutdownSurname +
                                "\r\nTIMEOUT=60\r\nSHOWSUMMARY=YES\r\n";
        const std::string iniPath = start + "/" + kSettingsFileName, iconPath = start + "/" + kIconFileName;
        // With `onlyMissing` a file already there is kept, so settings changed by hand survive
        // another run; without it both files are overwritten.
        if ((!onlyMissing || !fs::exists(iniPath)) && !writeText(iniPath, ini))
            return Status::failure("cannot write " + iniPath);
        if ((!onlyMissing || !fs::exists(iconPath)) && !writeText(iconPath, icon))
            return Status::failure("cannot write " + iconPath);
        return Status::success();
    };
    bool createdSet = false;
    try {
        createdSet = schema::createDataSet(paths);
        schema::makeCheckedFolders(paths);
    } catch (const runtime::RuntimeError& e) {
        return Result<DemoDataSet>::failure("cannot make the demonstration data set: " + e.message());
    }
    // A false result without an exception means the data set was there before this run. Returning
    // here, ahead of every insert, keeps a second run from adding the clients again; the client
    // count stays 0.
    if (!createdSet) {
        // Left as it is; a start folder that went missing is made again.
        made.existed = true;
        if (Status st = writeStartFolder(true); !st) return st;
        return made;
    }
    // A data set that could not be filled whole is removed, so the next run starts afresh.
    auto fail = [&](std::string why) {
        // Reached only when this run created the data set, since an existing one has returned
        // above, so no earlier data can be deleted. The error code overload keeps a failed removal
        // from throwing and hiding the reason passed in.
        std::error_code rec;
        fs::remove_all(root + kDemoDataSet, rec);
        return Result<DemoDataSet>::failure(std::move(why));
    };

    // The minimum of eight guarantees at least two generated clients besides the six fixed ones.
    const std::vector<DemoClient> clients = demoClients(options.seed, options.clients < 8 ? 8 : options.clients,
                                                        made.systemId);
    try {
        runtime::Session s;
        s.connect(paths.dataFolder(), paths.tempFolder());
        {
            // The inner block ends the transaction object's life before the session disconnects,
            // so it does not outlive its connection.
            runtime::Transaction tx(s.conn());
            for (const auto& c : clients) {
                // Values are bound as parameters, so names such as O'Brien need no quoting. The
                // salutation is title and surname, "Mrs O'Brien".
                s.execute("INSERT INTO main.client (clientno, systemid, title, firstname, surname, fullname, "
                          "salutation, sex, dob, status) VALUES (:clientno, :systemid, :title, :firstname, "
                          ":surname, :fullname, :salutation, :sex, :dob, :status)",
                          {{"clientno", Value(c.clientno)},
                           {"systemid", Value(made.systemId)},
                           {"title", Value(c.title)},
                           {"firstname", Value(c.firstname)},
                           {"surname", Value(c.surname)},
                           {"fullname", Value(c.fullname)},
                           {"salutation", Value(c.title + " " + c.surname)},
                           {"sex", Value(c.sex)},
                           {"dob", Value(c.dob)},
                           {"status", Value("Active")}});
            }
            int order = 0;
            for (const auto& p : demoPractitioners()) {
                // "order" is an SQL keyword and must stay quoted as a column name. The
                // practitioner flag also fills `diaryuser`, so the receptionist has neither.
                s.execute("INSERT INTO main.uprofile (user_name, login, practitner, diaryuser, \"order\", "
                          "discipline, user_title) VALUES (:user, 1, :practitner, :diaryuser, :ord, :discipline, "
                          ":title)",
                          {{"user", Value(p.userName)},
                           {"practitner", Value(p.practitner)},
                           {"diaryuser", Value(p.practitner)},
                           {"ord", Value(++order)},
                           {"discipline", Value(p.discipline)},
                           {"title", Value(p.discipline)}});
            }
            // An UPDATE adds no row, so the settings row must exist already. The next number
            // follows the last one handed out: with 300 clients it is "00301", without the system
            // id.
            s.execute("UPDATE main.zorcfg SET nextclient = :next, glocation = :location, taxheading = 'VAT', "
                      "defrephead = :heading",
                      {{"next", Value(fiveDigits(static_cast<int>(clients.size()) + 1))},
                       {"location", Value("Riverside Clinic")},
                       {"heading", Value("Riverside Physiotherapy Clinic")}});
            tx.commit();
        }
        s.disconnect();
    } catch (const runtime::RuntimeError& e) {
        return fail("cannot fill the demonstration data set: " + e.message());
    }

    std::string onDuty = "; Practitioners on duty at the kiosk: 1 on duty, anything else off.\r\n[OnDuty]\r\n";
    for (const auto& p : demoPractitioners())
        if (!p.onDuty.empty()) onDuty += p.userName + "=" + p.onDuty + "\r\n";
    // From here on the rows are committed, so a file that cannot be written is answered by
    // removing the data set; otherwise the next run would find it and take it for complete.
    if (!writeText(root + kOnDutyFileName, onDuty)) return fail("cannot write " + root + kOnDutyFileName);

    Installation inst;
    inst.systemId = made.systemId;
    inst.key = randomKey();
    inst.placeholderSystemId = "000000";
    if (Status why = writeInstallation(root + "installation.ini", inst); !why)
        return fail("cannot write the installation settings: " + why.message());
    // For a new data set both files are rewritten even if present, so that settings left from an
    // earlier run cannot point to another root.
    if (Status st = writeStartFolder(false); !st) return fail(st.message());
    made.clients = static_cast<int>(clients.size());
    return made;
}

}  // namespace zor::demo
