// Files of the data set that correspondence writes: merged letters kept in
// the month folders of `letters`, the gradient images of the custom forms in
// `graphics/formimages`, and the look-up of a stored relative path.
//
// Stored paths keep the clinic's own form ("letters\2024-03\..." with
// backslashes, as the audit trail and the activity text hold them for the
// other programs of the clinic) and are found on disk without regard to
// case (datasetfile), as on the clinic's own file system.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// The data set folder: cx.g.currentdatafolder followed by cx.g.currentdatabase.
std::string datasetfolder(const Context& cx);

// The file a path relative to the data set folder names ("letters\2024-03\a.rtf",
// "graphics/formimages/"): either separator, each part matched to an existing
// entry without regard to case; parts that do not exist are kept as written.
std::string datasetfile(const Context& cx, std::string_view relative);

// A name reduced to one bare file-name part: separators, colons, NULs and
// ".." removed, so it cannot leave the folder it is put in.
std::string barename(std::string_view name);

// Saves a merged letter's text. Without `filename`: as "<client number>-<document
// stem> (<new record id>).<document extension>" in the month folder
// letters\YYYY-MM of the data set (made when missing; `letters` itself when it
// cannot be made), the client number and the document's stem and extension
// reduced to bare names; answers "letters\YYYY-MM\<file>" (or "letters\<file>").
// With `filename`: writes that file and answers its name in lower case less the
// data set folder in front. An existing file is replaced. Once written, adds the
// LETTER audit row (client number, table ACTIVITY, `key`, the answered path as
// its text) through dosqlupdateaudit. Answers "" when the file cannot be
// written, and then writes no audit row and shows nothing.
std::string string2letter(Context& cx, std::string_view text, std::string_view docname,
                          std::string_view clientno, std::string_view key, std::string_view filename = {});

// The 130-byte bitmap of one column and 19 rows that fades from the colour at
// the bottom towards white at the top, written as graphics/formimages/r-g-b.bmp
// of the data set, replacing any file of that name. Makes no folder: when the
// folder is missing, or a channel lies outside 0-255, raises to the caller's
// error handling (1102, cannot create file; 11, invalid argument).
void createbitmap(Context& cx, int red, int green, int blue);

// The bytes createbitmap writes.
std::string gradientbitmap(int red, int green, int blue);

}  // namespace zor
