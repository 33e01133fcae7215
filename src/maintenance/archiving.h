// The archiving of a full reindex: audit rows of earlier months move into
// one archive table per month, and completed activities older than the
// configured number of weeks move into the activity archive `aarchive`.
//
// Monthly audit archives are table files `audit<YYYYMM>.dbf` in the folder
// `auditarchive` of the data set's folder (made when missing, whatever its
// letter case), each holding one table `audit<YYYYMM>` with the fields of
// `audit`, made on first use. On a sync installation (the sync server's
// program `zor4-sync-server.exe` in the data location) only audit rows that
// the sync server has processed move, and every archived activity writes
// its INSERT audit row for `AARCHIVE` and leaves `activity` through
// `dosqldelete` (which writes the DELETE audit row): the audit rows are the
// sync server's change feed.
//
// Rows move in batches, one transaction each: a batch's copies (into the
// archive file, attached to the connection, or into `aarchive`), their
// removal from the source and the audit rows of a sync installation commit
// together, so a run stopped at any point leaves every row in exactly one
// place and the next run goes on with what is left. Progress lines go to
// the output window of the reindex (ui::Ui::outputLine).
#pragma once

#include <functional>
#include <string>

namespace zor {

struct Context;

struct ArchiveOptions {
    int batchRows = 500;               // rows moved per transaction
    std::function<void()> afterBatch;  // called after each committed batch (tests stop a run there)
};

// Whether the data location (cx.g.currentdatafolder) holds the sync
// server's program.
bool syncInstallation(Context& cx);

// The audit part: asks "Do you also want to Archive your older Audit
// Records?" when the oldest row lies in an earlier month than today's (not
// when `audit` lacks its tag `datetime`), and on Yes moves every qualifying
// row of an earlier month. Answers the rows moved.
long long archiveAudit(Context& cx, const ArchiveOptions& options = {});

// The activity part: when zorcfg.archweeks is above 0, moves every activity
// completed more than archweeks x 7 days before today; on a sync
// installation with more than 1000 due it asks first. Answers the rows moved.
long long archiveActivities(Context& cx, const ArchiveOptions& options = {});

// The month key of a date, "YYYYMM".
std::string monthKey(int year, int month);

}  // namespace zor
