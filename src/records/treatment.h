// Treatment episodes (table `treatment`): the consultation-limit warning and
// milestones of an episode, the current episode of merged letters
// (cx.g.gtreatid), its merge codes "<<TREATMENT-...>>", and linking a
// client's unlinked appointments to an episode.
#pragma once

#include <string>
#include <string_view>

#include "foundation/merge_context.h"
#include "runtime/date.h"

namespace zor {

struct Context;

// The limit warning of the client's episode `xtreatid`, or of every open
// episode (empty `enddate`) when it is empty; "" for an empty client number
// or no episode. With an episode id: asks the host's loadtreatmentapptcons
// for the appointment's position and the episode's counts (providing
// xconslimit and m.cnt, receiving xconssofar and xtotalappts as memory
// variables), sets the memory variable `xmilestonemsg` when that position is
// one of the episode's milestones, and stores changed counts (with stamps
// and an UPDATE audit row). An episode warns when its limit is above 0 and
// its consultations so far are at least the limit less one.
std::string checktreatmentepisode(Context& cx, std::string_view xclientno, std::string_view xtreatid,
                                  std::string_view xthisaptindex, std::string_view xthisconsultid = {},
                                  std::string_view xeventid = {});

// cx.g.gtreatid becomes the client's one open episode; with none or several
// the memory variable xtreatid is cleared and the host's `treatmentselect`
// form chooses (gtreatid empty when it chooses none).
void setglobaltreatid(Context& cx, std::string_view xclientno);

// The text of a merge code that begins "<<TREATMENT-" (upper case) for the
// merge context's client (`m.clientno`; the custom form's episode in its
// variable `xxformtreatid`): the episode's appointment lists, its referrer's
// contact or company, or a field of its `treatment` row (text trimmed,
// numbers with two decimals, dates dd/mm/yyyy; "" for a name that is no
// field). An episode in cx.g.gtreatid that belongs to another client counts
// as none, so a letter never carries another patient's episode. Failures
// answer the texts in braces; nothing is raised.
std::string gettreatmentmergefield(Context& cx, MergeContext& mc, std::string_view xthistext);

// When appointments may be linked to episodes (gappttreat) and a start date
// is given: links the client's appointments without an episode dated within
// the episode's dates (on or after the start without an end date) to it,
// asking first when there are several; each through dosqlupdate2 by its
// aptindex, with its own stamps and audit row.
void updateapptswithtreatid(Context& cx, std::string_view xtreatid, std::string_view xclientno,
                            runtime::Date xstartdate, runtime::Date xenddate);

}  // namespace zor
