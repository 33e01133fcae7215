// Letter files, form images and stored paths of the data set.
#include "correspondence/letter_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/ids.h"
#include "foundation/tables.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace fs = std::filesystem;

namespace {

constexpr int kInvalidArgument = 11;  // "Function argument value, type, or count is invalid."

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The entry of `folder` named `part` without regard to case: the exact name
// when it exists, else the first entry whose name differs only in case, else
// `part` as written.
std::string matchEntry(const fs::path& folder, const std::string& part) {
    std::error_code ec;
    if (fs::exists(folder / part, ec)) return part;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (iequals(name, part)) return name;
    }
    return part;
}

// Writes `bytes` to `path` whole, replacing the file; false on any failure.
bool writeWhole(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// The name's last part (after its last separator), split at its last point.
void splitName(std::string_view name, std::string& stem, std::string& ext) {
    std::size_t cut = name.find_last_of("/\\");
    std::string_view base = cut == std::string_view::npos ? name : name.substr(cut + 1);
    std::size_t dot = base.rfind('.');
    stem = std::string(dot == std::string_view::npos ? base : base.substr(0, dot));
    ext = dot == std::string_view::npos ? std::string() : std::string(base.substr(dot + 1));
}

// The answered path of a named file: lower case, the data set folder (in
// lower case, either separator) taken off its front.
std::string relativeLower(std::string_view filename, std::string_view folder) {
    std::string file = lower(filename);
    std::string set = lower(folder);
    if (set.empty() || file.size() < set.size()) return file;
    for (std::size_t i = 0; i < set.size(); ++i) {
        bool same = file[i] == set[i] || (isSeparator(file[i]) && isSeparator(set[i]));
        if (!same) return file;
    }
    return file.substr(set.size());
}

void putLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string datasetfolder(const Context& cx) { return cx.g.currentdatafolder + cx.g.currentdatabase; }

std::string datasetfile(const Context& cx, std::string_view relative) {
    fs::path at(datasetfolder(cx));
    std::string part;
    bool trailing = false;
    auto flush = [&] {
        if (part.empty() || part == "." || part == "..") {
            part.clear();
            return;
        }
        at /= matchEntry(at, part);
        part.clear();
    };
    for (char c : relative) {
        if (isSeparator(c)) {
            flush();
            part.clear();
            trailing = true;
        } else {
            part.push_back(c);
            trailing = false;
        }
    }
    flush();
    std::string out = at.string();
    if (trailing && !out.empty() && out.back() != '/') out.push_back('/');
    return out;
}

std::string barename(std::string_view name) {
    std::string out;
    for (char c : name)
        if (!isSeparator(c) && c != ':' && c != '\0') out.push_back(c);
    for (std::size_t at; (at = out.find("..")) != std::string::npos;) out.erase(at, 2);
    return out;
}

std::string string2letter(Context& cx, std::string_view text, std::string_view docname,
                          std::string_view clientno, std::string_view key, std::string_view filename) {
    runtime::ProcFrame frame(cx.db, "STRING2LETTER");
    runtime::SelectedAreaGuard reselect(cx.db);
    std::string path;      // where the text goes
    std::string returned;  // what the caller keeps
    if (trim(filename).empty()) {
        const runtime::Date today = cx.db.clock().today();
        char month[16];
        std::snprintf(month, sizeof month, "%04d-%02d", today.year(), today.month());
        std::string folder = "letters\\" + std::string(month);
        std::error_code ec;
        std::string made = datasetfile(cx, folder);
        fs::create_directories(made, ec);
        if (ec || !fs::is_directory(made, ec)) folder = "letters";

        std::string stem, ext;
        splitName(docname, stem, ext);
        std::string file = barename(trim(clientno)) + "-" + barename(stem) + " (" + uniqueid(cx) + ")." + barename(ext);
        returned = folder + "\\" + file;
        path = datasetfile(cx, folder) + "/" + file;
    } else {
        path = std::string(filename);
        returned = relativeLower(filename, datasetfolder(cx));
    }

    bool written = false;
    try {
        written = writeWhole(path, text);
    } catch (...) {
        written = false;
    }
    if (!written) return "";

    // The audit row is written on the table's work area: open `activity`
    // for it when the caller has not, and close it again even when the
    // row fails (the failure goes on to the caller's error handling).
    bool wasused = true;
    struct CloseActivity {
        Context& cx;
        bool& wasused;
        ~CloseActivity() {
            if (!wasused) closedbf(cx, "activity");
        }
    } closeActivity{cx, wasused};
    opendbf(cx, wasused, "activity");
    dosqlupdateaudit(cx, "LETTER", trim(clientno), "ACTIVITY", key, returned);
    return returned;
}

std::string gradientbitmap(int red, int green, int blue) {
    std::string b;
    b += "BM";
    putLe(b, 130, 4);   // file size
    putLe(b, 0, 4);     // reserved
    putLe(b, 54, 4);    // offset of the pixel rows
    putLe(b, 40, 4);    // size of the information header
    putLe(b, 1, 4);     // width
    putLe(b, 19, 4);    // height; rows stored bottom-up
    putLe(b, 1, 2);     // planes
    putLe(b, 24, 2);    // bits per pixel
    putLe(b, 0, 4);     // no compression
    putLe(b, 76, 4);    // size of the pixel rows
    putLe(b, 2835, 4);  // horizontal pixels per metre
    putLe(b, 2835, 4);  // vertical pixels per metre
    putLe(b, 0, 4);     // colours used
    putLe(b, 0, 4);     // important colours
    // Row i (19 at the bottom, 1 at the top) lies i nineteenths of the way
    // from white to the colour; whole-number arithmetic, so the bottom row
    // is the colour exactly.
    auto channel = [](int c, int i) { return static_cast<char>(255 - (255 - c) * i / 19); };
    for (int i = 19; i >= 1; --i) {
        b.push_back(channel(blue, i));
        b.push_back(channel(green, i));
        b.push_back(channel(red, i));
        b.push_back('\0');
    }
    return b;
}

void createbitmap(Context& cx, int red, int green, int blue) {
    runtime::ProcFrame frame(cx.db, "CREATEBITMAP");
    for (int c : {red, green, blue})
        if (c < 0 || c > 255) runtime::raise(kInvalidArgument, "colour value " + std::to_string(c));
    const std::string folder = datasetfile(cx, "graphics\\formimages\\");
    const std::string path =
        folder + std::to_string(red) + "-" + std::to_string(green) + "-" + std::to_string(blue) + ".bmp";
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || !writeWhole(path, gradientbitmap(red, green, blue)))
        runtime::raise(runtime::err::kCannotCreate, path);
}

}  // namespace zor
