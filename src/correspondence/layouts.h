// Print layouts: labels and the letter report, kept as small text files of
// our own in the data set's `formats` folder (docs/layouts.md gives the
// format; a new data set's own are schema/layouts.h), filled from the rows of a cursor and the memory variables, drawn
// into a PDF by the layout renderer (cx.renderer; the Qt one is
// correspondence/qt/qt_renderer.h) and sent to the run's current printer.
//
// A text box names a field of the row or a memory variable; names are only
// looked up, never evaluated, so a layout cannot run anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/status.h"

namespace zor {

struct Context;

struct LayoutBox {
    enum class Source { Field, MemVar };
    double x = 0, y = 0, width = 0, height = 0;  // millimetres from the printable area's top left
    Source source = Source::Field;
    std::string name;      // the field or memory variable, as written
    bool bold = false;
    double points = 0;     // the font size; 0 = the layout's
};

struct Layout {
    double widthMm = 89, heightMm = 36;  // the label or page
    double left = 0, top = 0, right = 0, bottom = 0;  // margins, millimetres
    std::string fontFamily = "DejaVu Sans";
    double fontPoints = 10;
    bool flow = false;  // a box's text that does not fit goes on over further pages (letters)
    std::vector<LayoutBox> boxes;
};

// A layout's boxes with their texts: one page (label, letter) per row.
struct FilledBox {
    LayoutBox box;
    std::string text;  // line ends CR LF, LF or CR
};
struct Sheet {
    Layout layout;
    std::vector<std::vector<FilledBox>> pages;
};

// Draws a sheet into a PDF file.
class LayoutRenderer {
public:
    virtual ~LayoutRenderer();
    virtual Status renderPdf(const Sheet& sheet, const std::string& pdfPath) = 0;
};

// Reads a layout's text. Fails naming the line of the first fault.
Result<Layout> parseLayout(std::string_view text);
Result<Layout> readLayout(const std::string& path);

// The layout filled from every row of the selected work area (its fields by
// name, memory variables through cx.db.vars); an unknown name fills "".
Sheet fillLayout(Context& cx, const Layout& layout);

// Prints the layout file at `layoutPath` for the rows of the selected work
// area on the run's current printer: the PDF is drawn into a private
// temporary file, sent under `title` and removed. Fails when the layout
// cannot be read, there is no renderer or printer seam, the drawing fails
// or the printer refuses the job.
Status printLayout(Context& cx, const std::string& layoutPath, const std::string& title);

}  // namespace zor
