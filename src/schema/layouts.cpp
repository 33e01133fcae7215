/*
 * Holds the starting label and letter layouts as text and writes each one where no file of its
 * name exists.
 */
#include "schema/layouts.h"

#include <fstream>
#include <utility>

#include "runtime/files.h"

namespace zor::schema {

std::string defaultLabelLayout() {
    // The text box is the label less its margins: 89 - 3 - 3 = 83 by 36 - 3 - 3 = 30.
    return "# Address label, 89 x 36 mm: the client's name and address block.\n"
           "size 89 36\n"
           "margins 3 3 3 3\n"
           "font 10 DejaVu Sans\n"
           "text 0 0 83 30 var address\n";
}

std::string defaultLetterLayout() {
    // Likewise 210 - 40 = 170 by 297 - 40 = 257.
    return "# Letter on A4: the merged letter text of each mail row, flowing over pages.\n"
           "size 210 297\n"
           "margins 20 20 20 20\n"
           "font 11 DejaVu Serif\n"
           "flow\n"
           "text 0 0 170 257 field lettertext\n";
}

bool writeDefaultLayouts(const std::string& formatsFolder) {
    std::string folder = runtime::withSlash(formatsFolder);
    if (!runtime::makeFolders(folder)) return false;
    for (const auto& [name, text] : {std::pair{std::string(kLabelLayoutFile), defaultLabelLayout()},
                                     std::pair{std::string(kLetterLayoutFile), defaultLetterLayout()}}) {
        std::string path = folder + name;
        // An existing file is kept, whatever it holds.
        if (runtime::fileExists(path)) continue;
        std::ofstream f(path, std::ios::binary);
        f << text;
        // A failed open shows here too, as the stream is then already in error.
        if (!f) return false;
    }
    return true;
}

}  // namespace zor::schema
