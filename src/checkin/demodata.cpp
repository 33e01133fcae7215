// The demonstration data set: generated clients, users, on-duty list,
// installation settings, kiosk start folder and icon.
#include "checkin/demodata.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "foundation/installation.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "schema/dataset.h"
#include "runtime/errors.h"
#include "runtime/filelock.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/value.h"

namespace zor::checkin {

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

// demoClients picks a name by a draw modulo the list's length, 24 here, so adding, removing or
// moving a name gives other people for the same seed. The later draws keep their place, as a pick
// uses up one number whatever the length.
constexpr std::array kFemaleNames = {"Olivia", "Amelia", "Isla",   "Ava",   "Emily",  "Sophie",  "Grace",  "Lily",
                                     "Jessica", "Ella",  "Chloe",  "Mia",   "Lucy",   "Sarah",   "Emma",   "Hannah",
                                     "Ruth",   "Margaret", "Susan", "Helen", "Anne-Marie", "Zoe", "Niamh",  "Priya"};
constexpr std::array kMaleNames = {"Oliver", "George", "Harry",   "Jack",  "Jacob",  "Noah",    "Charlie", "Thomas",
                                   "James",  "William", "Daniel", "David", "Michael", "Paul",   "Mark",    "Richard",
                                   "Peter",  "Andrew",  "Sean",   "Aaron", "Jean-Luc", "Rhys",  "Arjun",   "Tomasz"};

// The number source behind demoClients, started from the seed. A call of below uses up one output
// of the generator and answers its remainder, 0 to n - 1: an output of 83 with n = 12 gives 11. n
// must be above zero, since it is the divisor.
struct Rng {
    explicit Rng(std::uint32_t seed) : gen(seed) {}
    // Uniform enough for invented data, and the same on every platform
    // (the standard fixes mt19937's output, not the distributions').
    int below(int n) { return static_cast<int>(gen() % static_cast<std::uint32_t>(n)); }
    std::mt19937 gen;
};

// Takes a month of 1 to 12, as the table is indexed with month - 1. February has 29 days in 2000,
// which divides by 400, but 28 in 1900, which divides by 100 and not by 400.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Keeps the last five digits and fills up with zeros on the left: 7 gives "00007", 123456 gives
// "23456". demoSystemId relies on the fixed width when it cuts the first two characters off.
std::string fiveDigits(int n) {
    return padl(std::to_string(n % 100000), 5, '0');
}

DemoClient makeClient(int number, const std::string& systemId, std::string title, std::string first,
                      std::string surname, std::string sex, Date dob) {
    DemoClient c;
    c.clientno = fiveDigits(number) + systemId;
    c.title = std::move(title);
    c.firstname = std::move(first);
    c.surname = std::move(surname);
    c.sex = std::move(sex);
    // Built from the members, not the parameters, because title, first and surname have been moved
    // from by now.
    c.fullname = c.title + " " + c.firstname + " " + c.surname;
    c.dob = dob;
    return c;
}

// Replaces the whole file. Binary mode keeps the "\r\n" of the ini texts and the icon's bytes as
// given. A path that cannot be opened leaves the stream failed, so the answer is false.
bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Draws from the system's random source and not from Rng, so the key does not follow from the seed
// as the clients do.
std::string randomKey() {
    std::random_device rd;
    std::string key;
    // Runs until the key is full rather than a fixed number of times, because bytes of 234 and
    // above are dropped; eight rounds of four bytes are the least. Byte 233 gives 233 % 26 = 25, a
    // "Z", while 234 would begin a tenth, incomplete alphabet and favour the early letters.
    while (key.size() < 32) {
        unsigned v = rd();
        // 26 * 9 = 234 values of a byte map evenly onto the letters.
        for (int i = 0; i < 4 && key.size() < 32; ++i, v >>= 8)
            if ((v & 0xFF) < 234) key += static_cast<char>('A' + (v & 0xFF) % 26);
    }
    return key;
}

// Low byte first, whatever the machine's own byte order, as the icon format wants: 40 goes out as
// hex 28 00.
void putLe16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so hex 12345678 goes out as 78 56 34 12.
void putLe32(std::string& s, unsigned v) {
    putLe16(s, v & 0xFFFF);
    putLe16(s, v >> 16);
}

// Distance from point (px, py) to the segment (ax, ay)-(bx, by).
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    // Where the nearest point of the endless line lies, as a share of the segment: 0 at a, 1 at b.
    // The two ends must differ, or the divisor is zero.
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    // Past an end, the distance is the one to that end. For point (13, 30) and segment (13,
    // 23)-(24, 9), t is -98 / 317, held at 0, and the distance comes out as 7.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

// The prefix plus the seed's last three digits: seed 1042 leaves 42, padded to "00042" and cut to
// "042". Seeds that are equal modulo 1000 share a system id.
std::string demoSystemId(std::uint32_t seed) {
    return std::string(kDemoSystemIdPrefix) + fiveDigits(static_cast<int>(seed % 1000)).substr(2);
}

// Six fixed clients come first, whatever count says, then generated ones until count is reached.
// The same seed and system id give the same list, and a larger count only adds to its end.
std::vector<DemoClient> demoClients(std::uint32_t seed, int count, const std::string& systemId) {
    std::vector<DemoClient> out;
    int n = 0;
    out.push_back(makeClient(++n, systemId, "Mrs", "Mary", "O'Brien", "Female", Date::fromYmd(1961, 3, 5)));
    out.push_back(makeClient(++n, systemId, "Mr", "Owen", "Smith-Jones", "Male", Date::fromYmd(1978, 11, 22)));
    // This client and the next share first name, surname and month of birth, so a search has to go
    // down to the day, 14 or 2, to tell them apart. The one after them shares just the surname,
    // which the first name settles.
    out.push_back(makeClient(++n, systemId, "Mr", "John", "Walker", "Male", Date::fromYmd(1970, 7, 14)));
    out.push_back(makeClient(++n, systemId, "Mr", "John", "Walker", "Male", Date::fromYmd(1985, 7, 2)));
    out.push_back(makeClient(++n, systemId, "Miss", "Emma", "Walker", "Female", Date::fromYmd(1992, 1, 30)));
    // An empty date of birth, the case for which the confirmation form has no birthday to show.
    out.push_back(makeClient(++n, systemId, "Mr", "Peter", "Quinn", "Male", Date()));

    Rng rng(seed);
    while (static_cast<int>(out.size()) < count) {
        // The order of the draws from here on decides who is generated: putting in, dropping or
        // moving one changes the clients that follow for every seed.
        bool female = rng.below(2) == 0;
        std::string first = female ? kFemaleNames[static_cast<std::size_t>(rng.below(kFemaleNames.size()))]
                                   : kMaleNames[static_cast<std::size_t>(rng.below(kMaleNames.size()))];
        std::string surname = kSurnames[static_cast<std::size_t>(rng.below(kSurnames.size()))];
        // below(78) answers 0 to 77, so the years run from 1935 to 2012.
        int year = 1935 + rng.below(78);
        int month = 1 + rng.below(12);
        // Drawn after year and month, which set its upper limit, so the date exists: 29 February
        // comes up in leap years only.
        int day = 1 + rng.below(daysInMonth(year, month));
        // About one client in forty has no known date of birth. The day has been drawn already, so
        // both outcomes use up the same numbers.
        Date dob = rng.below(40) == 0 ? Date() : Date::fromYmd(year, month, day);
        // A woman's title is "Miss" for one draw in three, and the rest split evenly into "Mrs"
        // and "Ms". This takes one or two draws for a woman and none for a man.
        std::string title = female ? (rng.below(3) == 0 ? "Miss" : (rng.below(2) ? "Mrs" : "Ms")) : "Mr";
        if (rng.below(25) == 0) title = "Dr";
        out.push_back(makeClient(++n, systemId, title, first, surname, female ? "Female" : "Male", dob));
    }
    return out;
}

// The entries cover the cases the data can hold: on duty "1", off duty "0", no duty entry at all
// (empty last field), and a user with an empty practitner field who is still on duty.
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

// Draws a white tick on a blue rounded square and wraps it as an icon file. The image part is
// built first because the directory in front of it has to state its size.
std::string demoIconFile() {
    constexpr int size = 32;
    std::string pixels;  // BGRA rows, bottom row first
    for (int row = size - 1; row >= 0; --row) {
        for (int x = 0; x < size; ++x) {
            // Measured at the pixel's centre, with py counted from the top although the rows are
            // stored from the bottom up.
            double px = x + 0.5, py = row + 0.5;
            // Rounded square: inside when the distance to the inner square is under the radius.
            double r = 6, lo = 1 + r, hi = size - 1 - r;
            // How far the point lies outside the inner square from 7 to 25, zero within it. In a
            // middle row, x = 0 gives 6.5, over the radius of 6 and so transparent, while x = 1
            // gives 5.5 and is coloured.
            double dx = px < lo ? lo - px : (px > hi ? px - hi : 0);
            double dy = py < lo ? lo - py : (py > hi ? py - hi : 0);
            bool inside = dx * dx + dy * dy <= r * r;
            // Two strokes that meet at (13, 23), the tick's low point, each reaching 2.2 pixels to
            // either side of its line.
            bool tick = std::min(segmentDistance(px, py, 8, 17, 13, 23), segmentDistance(px, py, 13, 23, 24, 9)) <= 2.2;
            unsigned char b = 0, g = 0, red = 0, a = 0;
            if (inside) {
                a = 255;
                if (tick) b = g = red = 255;
                else { b = 128; g = 64; red = 0; }
            }
            pixels += static_cast<char>(b);
            pixels += static_cast<char>(g);
            pixels += static_cast<char>(red);
            pixels += static_cast<char>(a);
        }
    }
    // One bit per pixel makes 32 * 32 / 8 = 128 bytes. A row takes 4 bytes, which already meets
    // the format's four-byte row boundary, so no padding is needed.
    std::string mask(static_cast<std::size_t>(size * size / 8), '\0');  // all shown; alpha decides
    std::string image;
    // The bitmap header starts with its own size: the fields from here to the last zero add up to
    // 40 bytes.
    putLe32(image, 40);
    putLe32(image, size);
    putLe32(image, size * 2);  // colour and mask halves
    putLe16(image, 1);
    putLe16(image, 32);
    putLe32(image, 0);
    // 4096 bytes of pixels and 128 of mask, 4224 in all, without the header.
    putLe32(image, static_cast<unsigned>(pixels.size() + mask.size()));
    putLe32(image, 0);
    putLe32(image, 0);
    putLe32(image, 0);
    putLe32(image, 0);
    image += pixels;
    image += mask;

    std::string ico;
    putLe16(ico, 0);
    putLe16(ico, 1);  // icon
    putLe16(ico, 1);  // one image
    ico += static_cast<char>(size);
    ico += static_cast<char>(size);
    ico += '\0';  // no palette
    ico += '\0';
    putLe16(ico, 1);
    putLe16(ico, 32);
    putLe32(ico, static_cast<unsigned>(image.size()));
    // The image starts right behind the 6-byte file header and the single 16-byte directory entry,
    // so at byte 22. A second entry would move it.
    putLe32(ico, 6 + 16);
    return ico + image;
}

DemoResult createDemoData(const DemoOptions& options) {
    DemoResult res;
    if (options.dataRoot.empty()) {
        res.error = "no data root given";
        return res;
    }
    std::error_code ec;
    // Made absolute because the path is written into the kiosk's ini file, where a relative one
    // would depend on the folder the kiosk is started from.
    std::string root = fs::absolute(options.dataRoot, ec).lexically_normal().string();
    root = runtime::withSlash(root);
    std::string start = options.startFolder.empty() ? root + "kiosk" : options.startFolder;
    start = fs::absolute(start, ec).lexically_normal().string();
    start = runtime::withoutSlash(start);
    res.startFolder = start;
    res.systemId = demoSystemId(options.seed);

    runtime::DataSetPaths paths{root, kDemoDataSet};
    if (!runtime::makeFolders(root)) {
        res.error = "cannot make the data root " + root;
        return res;
    }
    auto writeStartFolder = [&](bool onlyMissing) -> bool {
        if (!runtime::makeFolders(start)) return false;
        std::string ini = "DEMO=YES\r\nDATABASE=" + root + "\r\nSHUTDOWNSURNAME=" + kDemoShutdownSurname +
                          "\r\nTIMEOUT=60\r\nSHOWSUMMARY=YES\r\n";
        // In the two lines below the write stands before "&& ok", so a failed ini file does not
        // keep the icon from being written, yet the answer is still false.
        bool ok = true;
        if (!onlyMissing || !fs::exists(start + "/zorcheckin.ini")) ok = writeText(start + "/zorcheckin.ini", ini) && ok;
        if (!onlyMissing || !fs::exists(start + "/v.ico")) ok = writeText(start + "/v.ico", demoIconFile()) && ok;
        return ok;
    };
    // A false answer is taken to mean that the data set is already there: no client, user or
    // installation setting is written, and existed tells the caller so.
    if (!schema::createDataSet(paths)) {
        // Left as it is; a start folder that went missing is made again.
        res.existed = true;
        res.ok = writeStartFolder(true);
        if (!res.ok) res.error = "cannot write the start folder's files in " + start;
        return res;
    }
    // A data set that could not be filled whole is removed, so the next run starts afresh.
    auto fail = [&](std::string why) {
        std::error_code rec;
        // Takes away the data set's folder alone, not the data root around it. The error code of
        // its own keeps a failed removal from throwing, and the caller gets the first error's
        // text.
        fs::remove_all(root + kDemoDataSet, rec);
        res.error = std::move(why);
        return res;
    };

    // At least eight clients, so two generated ones join the six fixed ones even when fewer were
    // asked for.
    const std::vector<DemoClient> clients = demoClients(options.seed, options.clients < 8 ? 8 : options.clients,
                                                        res.systemId);
    try {
        runtime::Session s;
        s.connect(paths.dataFolder(), paths.tempFolder());
        {
            // Clients, users and the settings row are committed together at the end. The inner
            // block ends the transaction object's life before the session disconnects.
            runtime::Transaction tx(s.conn());
            for (const auto& c : clients) {
                s.execute("INSERT INTO main.client (clientno, systemid, title, firstname, surname, fullname, "
                          "salutation, sex, dob, status) VALUES (:clientno, :systemid, :title, :firstname, "
                          ":surname, :fullname, :salutation, :sex, :dob, :status)",
                          {{"clientno", Value(c.clientno)},
                           {"systemid", Value(res.systemId)},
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
                // The column name order is quoted because it is an SQL keyword. The practitner
                // value also fills diaryuser, and the discipline doubles as the user's title.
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
            // There is no WHERE, so this sets every row of zorcfg. nextclient is the number after
            // the last one given out, without the system id: "00009" after eight clients.
            s.execute("UPDATE main.zorcfg SET nextclient = :next, glocation = :location, taxheading = 'VAT', "
                      "defrephead = :heading",
                      {{"next", Value(fiveDigits(static_cast<int>(clients.size()) + 1))},
                       {"location", Value("Riverside Clinic")},
                       {"heading", Value("Riverside Physiotherapy Clinic")}});
            tx.commit();
        }
        s.disconnect();
    } catch (const runtime::RuntimeError& e) {
        // The session was declared inside the try block, so it has been destroyed before fail
        // removes the files it had open.
        return fail("cannot fill the demonstration data set: " + e.message());
    }

    std::string onDuty = "; Practitioners on duty at the kiosk: 1 on duty, anything else off.\r\n[OnDuty]\r\n";
    // A user with an empty onDuty gets no line, which is not the same in the file as a line with
    // "=0".
    for (const auto& p : demoPractitioners())
        if (!p.onDuty.empty()) onDuty += p.userName + "=" + p.onDuty + "\r\n";
    if (!writeText(root + "checkinusers.ini", onDuty)) return fail("cannot write " + root + "checkinusers.ini");

    Installation inst;
    // Must be the id that was put into the client numbers and the systemid column above.
    inst.systemId = res.systemId;
    inst.key = randomKey();
    inst.placeholderSystemId = "000000";
    if (Status why = writeInstallation(root + "installation.ini", inst); !why)
        return fail("cannot write the installation settings: " + why.message());
    // Overwrites an ini file or icon left in the start folder, unlike the call for a data set that
    // already existed.
    if (!writeStartFolder(false)) return fail("cannot write the start folder's files in " + start);
    res.ok = true;
    // The number really written, which is above the number asked for when that was under eight.
    res.clients = static_cast<int>(clients.size());
    return res;
}

}  // namespace zor::checkin
