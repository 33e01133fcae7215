// The kiosk's settings globals and its settings file `zorcheckin.ini`.
//
// KioskSettings holds every setting the check-in screens read, each member
// under the global's own name with the program's default. The start-up
// fills it from `zorcheckin.ini` in the start folder (readKioskSettings);
// after that the members are only read.
//
// The settings file is plain text of KEY=value lines without sections.
// Each key is found by its first occurrence anywhere in the upper-cased
// text; its value runs to the next carriage return or line feed. Values are
// taken upper-cased, except DATABASE=, whose value is taken from the
// original text at the same place and trimmed, because paths are
// case-sensitive. An empty or blank value keeps the default.
#pragma once

#include <string>

namespace zor::checkin {

// A colour setting's three components, 0 to 255 each.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct KioskSettings {
    // Product identity.
    std::string gsystemname = "ZOR";
    std::string gsystemtitle = "Zorvane Clinic Suite";  // caption of every message box
    std::string gsystemicon = "graphics/v.ico";
    std::string gsystemlogo = "vlogosmall.bmp";
    std::string gsystembanner = "zorbanner.bmp";
    std::string gsystembannersmall = "zorbanner1.bmp";

    // Settings of zorcheckin.ini (key in brackets).
    std::string gshutdownsurname;               // [SHUTDOWNSURNAME=] typing it on the surname page asks for shutdown; empty: none
    int gkeywidth = 75;                          // [KEYWIDTH=] width of one on-screen key, pixels
    int gkeyheight = 65;                         // [KEYHEIGHT=] height of one on-screen key, pixels
    std::string currentdatabase = "livedata/";   // [DEMO=] data set folder under the data root, trailing '/'; "demodata/" in demonstration mode
    bool gshowsummary = true;                    // [SHOWSUMMARY=] show the waiting-room summary strip
    std::string gbackground = "0,64,128";        // [MAINBACKGROUNDCOLOUR=] "red,green,blue"
    std::string gforeground = "255,255,255";     // [MAINFOREGROUNDCOLOUR=]
    std::string gbuttonbackground = "205,216,206";  // [BUTTONBACKGROUNDCOLOUR=]
    std::string gbuttonforeground = "0,0,0";     // [BUTTONFOREGROUNDCOLOUR=]
    int gtimeout = 60;                           // [TIMEOUT=] idle seconds before the welcome page returns; 0 = never

    // Folders.
    std::string homedir;             // start folder (working folder at launch), no trailing '/'
    std::string currentdatafolder;   // [DATABASE=] data root, always with a trailing '/' once read
    std::string databaseSetting;     // the DATABASE= value as written in the file, trimmed; empty when it gives none

    // The data set's folder: currentdatafolder + currentdatabase, trailing '/'.
    std::string datasetFolder() const { return currentdatafolder + currentdatabase; }
    // The data set's table folder: datasetFolder() + "data/".
    std::string dataFolder() const { return datasetFolder() + "data/"; }
};

// Defaults with homedir and currentdatafolder set to `startFolder`
// (a trailing separator on it is dropped for homedir, added for the data root).
KioskSettings defaultKioskSettings(const std::string& startFolder);

// Applies the text of a settings file to `s` (the rules above). Pure: no
// file access. '\' in the DATABASE= value becomes '/', and the data root
// gets its trailing '/'.
void applyKioskSettingsText(KioskSettings& s, const std::string& text);

// Defaults for `startFolder`, then `startFolder`/zorcheckin.ini when it
// exists and can be read; a missing or unreadable file leaves the defaults.
KioskSettings readKioskSettings(const std::string& startFolder);

// The numeric value of a text: the decimal integer at its start after
// leading blanks; 0 when it does not begin with a number.
int leadingNumber(const std::string& text);

// A colour setting "r,g,b" as three numbers 0-255. A text that is not three
// comma-separated numbers gives `fallback`; each component is clamped.
Rgb parseColour(const std::string& text, Rgb fallback = {});

}  // namespace zor::checkin
