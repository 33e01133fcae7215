// The demonstration data set: an invented clinic for trying the kiosk out.
// A layer above the kiosk: it makes the kiosk's start folder, so it knows
// the kiosk's file names; nothing of the product links it.
//
// createDemoData makes, under a data root:
//   <root>/demodata/data/zorclinic.db  the data set, with a few hundred
//       clients (shared surnames and first names, birthdays over the whole
//       year, names with apostrophes and hyphens, a few without a date of
//       birth), practitioners of each discipline in `uprofile`, and the
//       `zorcfg` row (clinic name, next client number);
//   <root>/checkinusers.ini             the on-duty list (section OnDuty);
//   <root>/installation.ini             system id and a fresh random key, mode 0600;
//   <start>/zorcheckin.ini              DEMO=YES, DATABASE=<root>, a shutdown surname;
//   <start>/v.ico                       a copy of the kiosk's icon file (assets/v.ico).
// Everything but the key follows from the seed, so tests can rely on it.
// The rows are written in one transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/date.h"
#include "runtime/status.h"

namespace zor::demo {

inline constexpr const char* kDemoDataSet = "demodata/";
inline constexpr const char* kDemoShutdownSurname = "CLOSEDOWN";
inline constexpr const char* kDemoSystemIdPrefix = "DEM";

struct DemoOptions {
    std::string dataRoot;     // made when missing
    std::string startFolder;  // empty: <dataRoot>/kiosk
    std::string iconFile;     // the kiosk's icon to copy into the start folder as v.ico
    std::uint32_t seed = 20240315;
    int clients = 300;        // clients in all, the fixed ones below included (at least 8)
};

struct DemoClient {
    std::string clientno;   // five digits and the system id
    std::string title, firstname, surname, fullname, sex;
    runtime::Date dob;      // empty for a few
};

struct DemoPractitioner {
    std::string userName;
    std::string practitner;  // "YES" or empty
    std::string discipline;  // "Physiotherapist", "Osteopath", ...
    std::string onDuty;      // the OnDuty value: "1", "0", or empty (no entry)
};

// The clients the seed gives, for `systemId`. The first ones are fixed:
// Mary O'Brien (05/03/1961), Owen Smith-Jones (22/11/1978), John Walker
// (14/07/1970), John Walker (02/07/1985), Emma Walker (30/01/1992), Peter
// Quinn (no date of birth); their surnames occur nowhere else.
std::vector<DemoClient> demoClients(std::uint32_t seed, int count, const std::string& systemId);

// The clinic's users: practitioners of the four disciplines, some on duty,
// and a receptionist who is not a practitioner.
std::vector<DemoPractitioner> demoPractitioners();

// The system id the seed gives ("DEM" and three digits).
std::string demoSystemId(std::uint32_t seed);

// What createDemoData made (or found).
struct DemoDataSet {
    bool existed = false;     // the data set was there already: nothing of it changed
    std::string startFolder;  // where to start the kiosk
    std::string systemId;
    int clients = 0;          // clients made (0 when it existed)
};

// Makes the demonstration data set and start folder (see above). When the
// data set exists already nothing of it is changed, `existed` is set, and
// only a start-folder file that went missing is made again. Fails, saying
// why, without a data root, without a readable icon file, or when a file
// cannot be written; a data set that could not be filled whole is removed.
Result<DemoDataSet> createDemoData(const DemoOptions& options);

}  // namespace zor::demo
