// The appointment import: a comma-separated file of another system's
// appointments brought into the clinic's diary. Patients are matched to
// clients by their reference (`client.ref`, the other system's patient
// number) and added when new; appointments are keyed by the installation's
// system id and the file's appointment number, so a later file with the
// same number changes the same diary row.
//
// The file: one appointment a line (LF or CR LF), fields separated by
// commas, a field in double quotes may hold commas, line breaks and doubled
// quotes (""). Fields in order: start (characters 1-2 the day, 4-6 the
// month's name, 8-11 the year, 13-14 the hour, 15-16 the minutes),
// duration in minutes, appointment number, patient number, title, first
// name, surname, practitioner. Text fields are cut to their columns (20 for
// the start, 30 for the others); missing trailing fields are empty, further
// fields ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zor {

struct Context;

// One line of the import file as its columns read it.
struct ImportLine {
    std::string datetime;    // C(20)
    double duration = 0;     // N(10), minutes
    double anumber = 0;      // N(10), the other system's appointment number
    double inumber = 0;      // N(10), the other system's patient number
    std::string title;       // C(30)
    std::string firstname;   // C(30)
    std::string surname;     // C(30)
    std::string practitner;  // C(30), the diary user
};

// The records of a comma-separated text: quotes, embedded commas and line
// breaks, doubled quotes, LF or CR LF line ends (a last line without one
// counts); a UTF-8 byte-order mark at the start is dropped, empty lines give
// no record.
std::vector<std::vector<std::string>> readCommaSeparated(std::string_view text);

// A record in the import's columns. A number reads as the platform reads a
// number field (leading blanks, sign, digits, decimals; anything else 0),
// rounded to a whole number; a number that does not fit its ten characters
// reads as 0, so its line is skipped rather than filed under a cut number.
ImportLine importLineOf(const std::vector<std::string>& fields);

// The patient key sought on `client.ref`: the patient number's digits,
// padded with blanks to 20 characters.
std::string importPatientKey(double inumber);
// The appointment key `aptindex`: the system id and the appointment number's
// digits padded on the left with zeros to 16.
std::string importAppointmentKey(std::string_view systemId, double anumber);

// Imports the file at `xfilename`; nothing happens when it does not exist.
//
// The file is first renamed to a name of this run's own beside it, so that
// a new file the other system writes meanwhile is neither read nor erased,
// and two workstations never import one file twice; it is erased after its
// last line has been imported. When the import stops part-way (an error
// that no trap resumed, or a reset), the changes of the unfinished batch are
// rolled back and the file is put back under its name for a later run
// (a file that arrived under the name meanwhile is left alone and error.log
// says where the old one is). Importing a file again is harmless: keys find
// the rows the first run made.
//
// A line is skipped silently when its start is empty, its date is not a
// date, its hour or minutes are blank, its duration, appointment number or
// patient number is 0 or its practitioner empty, and when a new patient
// cannot be given a client number (`getnextindex` answers "").
//
// For each other line, in file order: the client whose `ref` is the patient
// key (a new client with the next client number and `ref` the patient
// number's digits) gets title, first name and surname in stored form, the
// rebuilt `fullname`, `call` true and `systemid` the installation's; then the
// appointment with the key (appended when new) gets `date`, `time`
// ("hh:mm"), `datetimlog`, `diaryuser`, `clientno`, `clientname` (the
// client's full name) and `duration`. Every other field keeps its value (a
// new row's stay empty: no stamps). Each change writes an UPDATE audit row
// through dosqlupdateaudit, "CLIENT" keyed by the client number and
// "APPOINTM" keyed by `aptindex` with the client's number; a line's changes
// and their audit rows commit together, in transactions of up to
// kImportBatchRows lines. A line whose change fails reaches the armed trap:
// Retry runs the line again, Resume skips it (nothing of it is kept).
// `appointm` and `client` stay open afterwards.
void importappointments(Context& cx, std::string_view xfilename);

inline constexpr int kImportBatchRows = 500;

}  // namespace zor
