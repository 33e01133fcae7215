/*
 * Turns a small line-based layout description into printed pages in three stages: text is parsed
 * into a Layout, the Layout is paired with row and memory-variable values into a Sheet, and the
 * Sheet goes through a temporary PDF to the printer. printLayout chains the stages and stops at
 * the first that fails, returning its Status. Parsing touches no data, and filling reads the
 * selected work area, so the caller must select the right cursor beforehand.
 */
#include "correspondence/layouts.h"

#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/context.h"
#include "platform/printers.h"
#include "runtime/files.h"
#include "runtime/memvars.h"
#include "runtime/session.h"
#include "runtime/workarea.h"

namespace zor {

LayoutRenderer::~LayoutRenderer() = default;

namespace {

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The whole word must be a number, so "12mm" fails on its leftover characters and "-3" on the sign
// test. The decimal mark is a point whatever the locale.
bool number(const std::string& s, double& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

}  // namespace

// Settings start from the defaults of Layout and a repeated line overwrites the earlier one, while
// text lines add boxes in order.
Result<Layout> parseLayout(std::string_view text) {
    Layout layout;
    std::istringstream in{std::string(text)};
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The cut is made at any "#", even inside a font or field name, so no name can contain
        // one.
        if (std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        auto fault = [&](const std::string& what) {
            return Result<Layout>::failure("Layout line " + std::to_string(lineNo) + ": " + what);
        };
        const std::string& key = w[0];
        // The word count is part of each match, so "size 89" is reported as an unknown line rather
        // than as a bad size.
        if (key == "size" && w.size() == 3) {
            if (!number(w[1], layout.widthMm) || !number(w[2], layout.heightMm)) return fault("size needs two numbers");
        } else if (key == "margins" && w.size() == 5) {
            if (!number(w[1], layout.left) || !number(w[2], layout.top) || !number(w[3], layout.right) ||
                !number(w[4], layout.bottom))
                return fault("margins need four numbers");
        } else if (key == "font" && w.size() >= 3) {
            if (!number(w[1], layout.fontPoints)) return fault("font needs a size");
            layout.fontFamily = w[2];
            // Splitting broke up the family name, so it is joined again with single spaces: "font
            // 10 DejaVu Sans" gives "DejaVu Sans".
            for (std::size_t i = 3; i < w.size(); ++i) layout.fontFamily += " " + w[i];
        } else if (key == "flow" && w.size() == 1) {
            layout.flow = true;
        } else if (key == "text" && w.size() >= 7) {
            LayoutBox b;
            if (!number(w[1], b.x) || !number(w[2], b.y) || !number(w[3], b.width) || !number(w[4], b.height))
                return fault("text needs x, y, width and height");
            if (w[5] == "field") b.source = LayoutBox::Source::Field;
            else if (w[5] == "var") b.source = LayoutBox::Source::MemVar;
            else return fault("a text box names a field or a var");
            b.name = w[6];
            for (std::size_t i = 7; i < w.size(); ++i) {
                if (w[i] == "bold") b.bold = true;
                else if (w[i] == "size" && i + 1 < w.size() && number(w[i + 1], b.points)) ++i;
                else return fault("unknown word " + w[i]);
            }
            layout.boxes.push_back(std::move(b));
        } else {
            return fault("unknown line " + key);
        }
    }
    // A text without a size line passes on the default 89 by 36; only an explicit zero fails here.
    if (layout.widthMm <= 0 || layout.heightMm <= 0) return Result<Layout>::failure("Layout has no size");
    return layout;
}

Result<Layout> readLayout(const std::string& path) {
    if (!runtime::fileExists(path)) return Result<Layout>::failure("No layout file " + path);
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    if (!f) return Result<Layout>::failure("The layout file " + path + " cannot be read");
    return parseLayout(s.str());
}

Sheet fillLayout(Context& cx, const Layout& layout) {
    Sheet sheet{layout, {}};
    runtime::WorkArea* area = cx.db.selectedOrNull();
    auto fillOne = [&](runtime::WorkArea* row) {
        std::vector<FilledBox> page;
        for (const LayoutBox& b : layout.boxes) {
            std::string text;
            if (b.source == LayoutBox::Source::Field) {
                // With no row or no such field the text stays empty; a memory variable of the same
                // name is not tried.
                if (row && row->field(b.name)) text = row->get(b.name).text();
            } else if (auto v = cx.db.vars.find(b.name)) {
                text = v->text();
            }
            page.push_back({b, std::move(text)});
        }
        sheet.pages.push_back(std::move(page));
    };
    if (!area) {
        fillOne(nullptr);
        return sheet;
    }
    // The walk moves the caller's row pointer, so its position is kept and restored afterwards.
    auto where = area->position();
    area->goTop();
    while (!area->eof()) {
        fillOne(area);
        area->skip();
    }
    area->restore(where);
    // An empty cursor still gives one page, with memory variables filled and field boxes blank.
    if (sheet.pages.empty()) fillOne(nullptr);
    return sheet;
}

Status printLayout(Context& cx, const std::string& layoutPath, const std::string& title) {
    Result<Layout> layout = readLayout(layoutPath);
    if (!layout) return layout.status();
    if (!cx.renderer || !cx.printers) return Status::failure("No layout renderer or printer");
    Sheet sheet = fillLayout(cx, layout.value());
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string folder = ((ec ? std::filesystem::path("/tmp") : base) / "zor-print-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so from here `folder` holds the real name.
    if (!mkdtemp(folder.data())) return Status::failure("No private folder for printing");
    std::string pdf = folder + "/print.pdf";
    Status s = cx.renderer->renderPdf(sheet, pdf);
    if (s) s = cx.printers->printPdf(cx.printers->current(), pdf, title);
    // Reached whether drawing or printing succeeded or not; its own error is ignored so that `s`
    // keeps the printing result.
    std::filesystem::remove_all(folder, ec);
    return s;
}

}  // namespace zor
