// The merge-field engine: the client copy, the fixed codes, the fall-back to
// contact types, fields and custom forms, format letters, optional codes
// and rich text.
#include "correspondence/merge_engine.h"

#include <array>
#include <cctype>
#include <unordered_map>

#include "correspondence/appointment_values.h"
#include "correspondence/client_values.h"
#include "correspondence/contact_codes.h"
#include "correspondence/customform_answers.h"
#include "correspondence/services.h"
#include "foundation/context.h"
#include "foundation/datetime.h"
#include "foundation/host.h"
#include "records/appointment_lists.h"
#include "records/treatment.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Value;

namespace {

// "SURNAME" of "<<SURNAME>>": the marker without its brackets.
std::string codeName(const std::string& marker) {
    // Each pair of brackets is removed on its own, so a marker lacking one of them still gives its
    // name.
    std::string name = marker;
    if (startsWith(name, "<<")) name.erase(0, 2);
    if (endsWith(name, ">>")) name.erase(name.size() - 2);
    return name;
}

std::string varText(const MergeContext& mc, std::string_view name) {
    // A variable that does not exist reads as empty text, so callers cannot tell it from an empty
    // one.
    auto v = mc.vars.find(name);
    return v ? v->text() : std::string();
}

// For "<<SURNAME>>" this gives "{SURNAME- Client No Not Found}". The braces matter:
// processmergefield recognises an error text by them when it drops optional codes.
std::string clientMissing(const MergeContext& mc) { return "{" + codeName(mc.xthistext) + "- Client No Not Found}"; }

// The salutation of the client copy, first that applies.
std::string salutation(const MergeContext& mc) {
    std::string s = trim(varText(mc, "salutation"));
    if (!s.empty()) return s;
    std::string first = trim(varText(mc, "firstname"));
    if (!first.empty()) return first;
    std::string surname = trim(varText(mc, "surname")), title = trim(varText(mc, "title"));
    // Title and surname are used only together: "Dr" and "Smith" give "Dr Smith", while a surname
    // alone falls through to the sex.
    if (!surname.empty() && !title.empty()) return title + " " + surname;
    std::string sex = trim(varText(mc, "sex"));
    if (!sex.empty()) return startsWith(sex, "Male") ? "Sir" : "Madam";
    return "Sir/Madam";
}

// The practitioner of the PRACTITIONER codes: `mail.practitner` when the
// letter cursor with that field is open, else `m.practitner`.
std::optional<std::string> practitioner(Context& cx, const MergeContext& mc) {
    // The presence of the field decides, not its content: an open letter cursor with an empty
    // practitioner gives empty text and the variable is not asked. nullopt means that neither
    // exists, and the callers turn it into their error text.
    if (runtime::WorkArea* mail = cx.db.area("mail"))
        if (mail->field("practitner")) return trim(mail->get("practitner").text());
    if (auto v = mc.vars.find("practitner")) return trim(v->text());
    return std::nullopt;
}

// The platform's VAL of the text: leading blanks, a sign, digits and one
// point; 0 when no number begins the text.
double leadingNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // A scale of 0 means that no point has been seen. After the point it shrinks tenfold with each
    // digit: for "12.5x" value reaches 12, scale goes from 1 to 0.1, 5 * 0.1 is added and "x" ends
    // the number at 12.5. A second point ends it too.
    double value = 0, scale = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

// The appointment suffixes and the field names given to getapptmerge.
struct ApptSuffix {
    const char* suffix;
    const char* field;
};
// Matched as part of a whole marker, so "LOCATION" and "LOCATIONADDRESS" cannot be confused. The
// field may differ from the suffix, as with PRACTITIONER and "diaryuser". A suffix not listed here
// is not an error; resolve passes it on as a field name.
constexpr std::array<ApptSuffix, 13> kApptSuffixes{{{"DATE", "date"},
                                                    {"FULLDATE", "fulldate"},
                                                    {"DAY", "day"},
                                                    {"TIME", "time"},
                                                    {"DURATION", "duration"},
                                                    {"TYPE", "appttype"},
                                                    {"TYPECHARGEDESC", "chargedesc"},
                                                    {"TYPECHARGECODE", "chargecode"},
                                                    {"TYPECHARGEAMOUNT", "chargeamount"},
                                                    {"PRACTITIONER", "diaryuser"},
                                                    {"LOCATION", "location"},
                                                    {"ROOM", "room"},
                                                    {"LOCATIONADDRESS", "locationaddress"}}};
struct ApptKind {
    const char* prefix;
    int kind;
};
// resolve cuts off ten characters for the prefix, so each prefix, brackets included, has to be ten
// long.
constexpr std::array<ApptKind, 3> kApptKinds{{{"<<NEXTAPPT", 1}, {"<<LASTAPPT", -1}, {"<<THISAPPT", 0}}};

enum class Fixed {
    CustomFormUrl, Name, NameFullAddress, NamePostalAddress, Date, FullDate, FullAddress, PostalAddress,
    Practitioner, PractitionerTitle, PractitionerRegisterNo, CurrentUser, Dob, FirstName, Title, Surname,
    Salutation, Appointment, FutureAppointments, PastAppointments, NameAddressDob, NameAddress, Address,
    LocationSc, DefaultLocationAddress, ClientLocationAddress
};

struct FixedCode {
    Fixed kind;
    // resolve tests this once before its switch, so the cases behind it may use the client number
    // unchecked. The appointment codes carry false and reach getapptmerge even without a client.
    bool needsClient;
    std::string field;  // Appointment: the field name given to getapptmerge
    int apptKind = 0;   // Appointment: 1 next, -1 last, 0 this
};

// The whole-marker codes of the fixed table.
const FixedCode* fixedCode(const std::string& marker) {
    // Built once, at the first call, and not changed after that, so the pointers handed out stay
    // valid for the rest of the run. The keys are upper case because setmergecode turns every
    // marker to upper case before the look-up.
    static const std::unordered_map<std::string, FixedCode> codes = [] {
        std::unordered_map<std::string, FixedCode> m;
        // emplace keeps the first entry for a marker, so adding a code a second time would have no
        // effect.
        auto add = [&m](const char* code, Fixed kind, bool client) { m.emplace(code, FixedCode{kind, client, "", 0}); };
        add("<<CUSTOMFORMURL>>", Fixed::CustomFormUrl, false);
        add("<<CLIENTNAME>>", Fixed::Name, true);
        add("<<NAME>>", Fixed::Name, true);
        add("<<NAME/FULLADDRESS>>", Fixed::NameFullAddress, true);
        add("<<NAME/POSTALADDRESS>>", Fixed::NamePostalAddress, true);
        add("<<DATE>>", Fixed::Date, false);
        add("<<FULLDATE>>", Fixed::FullDate, false);
        add("<<FULLADDRESS>>", Fixed::FullAddress, true);
        add("<<POSTALADDRESS>>", Fixed::PostalAddress, true);
        add("<<PRACTITIONER>>", Fixed::Practitioner, false);
        add("<<PRACTITIONER-TITLE>>", Fixed::PractitionerTitle, false);
        add("<<PRACTITIONER-REGISTER-NO>>", Fixed::PractitionerRegisterNo, false);
        add("<<CURRENTUSER>>", Fixed::CurrentUser, false);
        add("<<D.O.B>>", Fixed::Dob, true);
        add("<<FIRSTNAME>>", Fixed::FirstName, true);
        add("<<TITLE>>", Fixed::Title, true);
        add("<<SURNAME>>", Fixed::Surname, true);
        add("<<SALUTATION>>", Fixed::Salutation, true);
        // Three kinds times thirteen suffixes make 39 markers; kind -1 with "DAY" becomes
        // "<<LASTAPPTDAY>>" with the field "day".
        for (const ApptKind& k : kApptKinds)
            for (const ApptSuffix& s : kApptSuffixes)
                m.emplace(std::string(k.prefix) + s.suffix + ">>",
                          FixedCode{Fixed::Appointment, false, s.field, k.kind});
        add("<<FUTUREAPPOINTMENTS>>", Fixed::FutureAppointments, true);
        add("<<PASTAPPOINTMENTS>>", Fixed::PastAppointments, true);
        add("<<NAME,ADDRESS,DOB>>", Fixed::NameAddressDob, true);
        add("<<NAME,ADDRESS>>", Fixed::NameAddress, true);
        add("<<ADDRESS>>", Fixed::Address, true);
        add("<<LOCATIONSC>>", Fixed::LocationSc, true);
        add("<<DEFAULTLOCATIONADDRESS>>", Fixed::DefaultLocationAddress, false);
        add("<<CLIENTLOCATIONADDRESS>>", Fixed::ClientLocationAddress, true);
        return m;
    }();
    auto it = codes.find(marker);
    return it == codes.end() ? nullptr : &it->second;
}

// A bare name ("TOWN") or an "m." name ("M.TOWN"): letters, digits and
// underscores, not beginning with a digit. Sets `memvarOnly` for "m.".
bool plainName(std::string_view code, std::string& name, bool& memvarOnly) {
    memvarOnly = false;
    // "M.TOWN" gives TOWN with memvarOnly set. A lone "M." is too short for this branch and is
    // refused below for its point.
    if (code.size() > 2 && (code[0] == 'M' || code[0] == 'm') && code[1] == '.') {
        memvarOnly = true;
        code.remove_prefix(2);
    }
    // Codes such as "2ND" or "A-B" are refused here or in the loop below, so no expression ever
    // gets through as a name.
    if (code.empty() || std::isdigit(static_cast<unsigned char>(code[0]))) return false;
    for (char c : code)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    name = std::string(code);
    return true;
}

// Step 4: the code name as a field of the caller's row, then as a variable
// of the merge context. Nothing else is evaluated.
std::optional<Value> fieldOrVariable(Context& cx, const MergeContext& mc) {
    std::string name;
    bool memvarOnly = false;
    if (!plainName(mc.lcmergefield, name, memvarOnly)) return std::nullopt;
    // A field of the caller's row hides a variable of the same name; writing "M." before the name
    // reaches the variable.
    if (!memvarOnly && !mc.selectedAlias.empty())
        if (runtime::WorkArea* area = cx.db.area(mc.selectedAlias))
            if (area->field(name)) return area->get(name);
    return mc.vars.find(name);
}

std::string fieldText(MergeContext& mc, const Value& v) {
    switch (v.type()) {
        case runtime::ValueType::Text:
        case runtime::ValueType::Memo: return trim(v.text());
        // Rounded to four places; no trailing zeros are kept.
        case runtime::ValueType::Number: return runtime::shortestDecimal(runtime::roundDecimal(v.number(), 4));
        case runtime::ValueType::Date: return runtime::toBritish(v.date());
        default:
            // Resets the format letter, so that applyFormat leaves the error text as it is.
            mc.xprefix = "*";
            return "{" + mc.lcmergefield + " Not Found}";
    }
}

// Steps 1 to 4: the result before its format letter, and whether it is an
// appointment list whose lines end in "<br/>" in an HTML e-mail.
std::string resolve(Context& cx, MergeContext& mc, bool skipprompt, bool& listLines) {
    const std::string& t = mc.xthistext;
    // The variable "surname" serves as the sign that the client copy is loaded. loadclientcopy
    // sets the fields even for an unknown client, so the table is read once per set of variables.
    // A context given another client number needs fresh variables, or it keeps the former client's
    // values.
    const bool client = mc.hasClient();

    // 1. The client copy.
    if (client && !mc.vars.exists("surname")) loadclientcopy(cx, mc.clientno(), mc.vars);

    // 2. The fixed codes. Only "<<?" is a prefix before the whole codes, and
    // no whole code begins with a later prefix, so one look-up of the whole
    // marker keeps the order of test.
    if (startsWith(t, "<<?")) {
        // Empty text rather than an error text, so a run without prompts leaves no trace of the
        // question.
        if (skipprompt) return "";
        std::string prompt = t.substr(3);
        if (endsWith(prompt, ">>")) prompt.erase(prompt.size() - 2);
        mc.xvalue.clear();
        // Without a host the value stays empty; an answer of false also clears whatever the call
        // left in it.
        if (cx.host && !cx.host->getvalue("Merge Field Value", prompt, mc.xvalue)) mc.xvalue.clear();
        return mc.xvalue;
    }
    if (const FixedCode* code = fixedCode(t)) {
        // Comes before the switch, so a missing client gives the same error text for each code
        // that needs one.
        if (code->needsClient && !client) return clientMissing(mc);
        switch (code->kind) {
            case Fixed::CustomFormUrl:
                if (!mc.xcustomformindexkey) return "URL Index not found";
                return cx.inst.customFormUrl + "/FormID/" + *mc.xcustomformindexkey;
            case Fixed::Name: return getname(cx, mc);
            case Fixed::NameFullAddress: return getnamefulladdress(cx, mc);
            case Fixed::NamePostalAddress: return getnamepaddress(cx, mc);
            case Fixed::Date: return runtime::toBritish(cx.db.clock().today());
            case Fixed::FullDate: return longdate(cx);
            case Fixed::FullAddress: return getfulladdress(cx, mc);
            case Fixed::PostalAddress: return getpaddress(cx, mc);
            case Fixed::Practitioner: {
                auto p = practitioner(cx, mc);
                return p ? *p : "{" + codeName(t) + "- Practitioner Not Found}";
            }
            case Fixed::PractitionerTitle: {
                auto p = practitioner(cx, mc);
                return p ? getpractitle(cx, *p) : "{" + codeName(t) + "- Practitioner Title Not Found}";
            }
            case Fixed::PractitionerRegisterNo: {
                auto p = practitioner(cx, mc);
                return p ? getpracregno(cx, *p) : "{" + codeName(t) + "- Practitioner Register No. Not Found}";
            }
            case Fixed::CurrentUser: return trim(cx.g.uname);
            case Fixed::Dob: {
                auto dob = mc.vars.find("dob");
                // A missing birth date variable gives empty text, not an error text.
                return dob ? runtime::toBritish(dob->date()) : "";
            }
            case Fixed::FirstName: return trim(varText(mc, "firstname"));
            case Fixed::Title: return trim(varText(mc, "title"));
            case Fixed::Surname: return trim(varText(mc, "surname"));
            case Fixed::Salutation: return salutation(mc);
            case Fixed::Appointment: return getapptmerge(cx, mc, code->field, code->apptKind);
            case Fixed::FutureAppointments:
            case Fixed::PastAppointments:
                // The lines come plain; their ends are marked for an HTML
                // e-mail after their values are escaped.
                listLines = true;
                return code->kind == Fixed::FutureAppointments ? getfutureappts(cx, mc.clientno())
                                                               : getpastappts(cx, mc.clientno());
            case Fixed::NameAddressDob: return getnameadddob(cx, mc);
            case Fixed::NameAddress: return getnameadddob(cx, mc, 1);
            case Fixed::Address: return getnameadddob(cx, mc, 2);
            case Fixed::LocationSc: return getlocationsc(cx, mc);
            case Fixed::DefaultLocationAddress: {
                // The location comes from the session's variables, not from the merge context;
                // when it is not set, empty text is passed.
                auto glocation = cx.db.vars.find("glocation");
                return getlocationaddress(cx, mc, "", glocation ? glocation->text() : "");
            }
            case Fixed::ClientLocationAddress: {
                auto glocation = cx.db.vars.find("glocation");
                return getlocationaddress(cx, mc, mc.clientno(), glocation ? glocation->text() : "");
            }
        }
    }
    // Any other name after an appointment prefix is an appointm field, passed as written.
    for (const ApptKind& k : {ApptKind{"<<THISAPPT", 0}, ApptKind{"<<NEXTAPPT", 1}, ApptKind{"<<LASTAPPT", -1}}) {
        if (!startsWith(t, k.prefix)) continue;
        // "<<NEXTAPPTNOTES>>" leaves "NOTES", which goes to getapptmerge with kind 1. Known
        // suffixes were already answered by the fixed table, so only other names arrive here.
        std::string rest = t.substr(10);
        std::size_t end = rest.find(">>");
        if (end != std::string::npos) rest.erase(end);
        return getapptmerge(cx, mc, rest, k.kind);
    }
    // The hyphen closing each prefix keeps the two apart, so their order does not matter.
    for (const char* prefix : {"<<MEDICALHISTORY-", "<<MEDICALHISTORYNOTES-"}) {
        if (!startsWith(t, prefix)) continue;
        if (!client) return clientMissing(mc);
        std::string rest = t.substr(std::string_view(prefix).size());
        if (endsWith(rest, ">>")) rest.erase(rest.size() - 2);
        // The number is the question's place, with any fraction cut off: "2.9" asks for question
        // 2, while "0.5" is below 1 and gives the error text.
        double n = leadingNumber(rest);
        // Below 1 or no number: no question is asked for.
        if (!(n >= 1)) return "{" + codeName(t) + " Not Found}";
        // Index 16 is the character after "<<MEDICALHISTORY": "-" for the answer, "N" for the
        // notes.
        return getmedicalhistory(cx, mc.clientno(), static_cast<int>(n), prefix[16] == 'N');
    }
    // This helper gets the whole marker, brackets included, and takes it apart itself.
    if (startsWith(t, "<<TREATMENT-")) return client ? gettreatmentmergefield(cx, mc, t) : clientMissing(mc);

    // 3. The contact-list types.
    if (auto contact = contacttypemerge(cx, mc, skipprompt)) return *contact;

    // 4. Fields and variables, then the custom forms.
    if (auto v = fieldOrVariable(cx, mc)) return fieldText(mc, *v);
    // Asked last, so a contact type, a field or a variable of the same name wins over a custom
    // form.
    return customformlookup(cx, mc, skipprompt);
}

// Step 5: the format letter.
std::string applyFormat(const std::string& prefix, const std::string& result) {
    // Anything but a single letter leaves the result alone, and so does an unknown letter such as
    // the "*" of setmergecode.
    if (prefix.size() != 1) return result;
    switch (prefix[0]) {
        case 'D': {
            // Works on the text, not on a date value: a result that parseBritishDate does not
            // accept becomes empty, whatever it said.
            auto date = runtime::parseBritishDate(trim(result));
            return date && !date->empty() ? fulldate(*date) : "";
        }
        case 'L': return lower(result);
        case 'U': return upper(result);
        case 'P': return proper(result);
        case 'H': return TIME24hour(result);
        case 'S':
            if (result.empty()) return result;
            // Only the first character of the whole text is raised: "JOHN SMITH" gives "John
            // smith".
            return upper(result.substr(0, 1)) + lower(result.substr(1));
        default: return result;
    }
}

bool hasUpperCase(std::string_view s) {
    // Digits and signs do not count, so "<<town>>" and "<<u:town>>" are optional codes while
    // "<<U:town>>" is not.
    for (char c : s)
        if (std::isupper(static_cast<unsigned char>(c))) return true;
    return false;
}

// "<br/>" before each CR LF of an appointment list in an HTML e-mail.
std::string markListLines(const std::string& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // "a\r\nb" becomes "a<br/>\r\nb": the line end itself stays, and a lone CR or LF gets no
        // mark.
        if (list[i] == '\r' && i + 1 < list.size() && list[i + 1] == '\n') out += "<br/>";
        out += list[i];
    }
    return out;
}

}  // namespace

void loadclientcopy(Context& cx, std::string_view clientno, runtime::MemVars& vars) {
    const runtime::TableDef* def = schema::findTable("client");
    if (!def) return;
    // Every field is emptied first, so a blank or unknown client number leaves the variables
    // existing but empty, with nothing left over from an earlier client.
    for (const runtime::FieldDef& f : def->fields) vars.set(f.name, Value::emptyOf(f.type));
    // Only trailing blanks are dropped from the key; leading ones are part of the value searched
    // for.
    const std::string key = rtrim(clientno);
    if (trim(key).empty()) return;
    // The column list follows the order of def->fields, which lets the loop below pair column i
    // with field i. The text is built once and reused, and the client number is bound as a
    // parameter rather than written into it.
    static const std::string sql = [def] {
        std::string list;
        for (const runtime::FieldDef& f : def->fields) list += (list.empty() ? "" : ", ") + runtime::quoteIdent(f.name);
        return "SELECT " + list + " FROM main.client WHERE clientno = :zor_client LIMIT 1";
    }();
    runtime::Statement st = cx.db.prepare(sql, {{"zor_client", Value(key)}});
    // No such client: the empty values set above remain.
    if (!st.step()) return;
    for (std::size_t i = 0; i < def->fields.size(); ++i)
        vars.set(def->fields[i].name, st.column(static_cast<int>(i), def->fields[i].type));
}

std::string processmergefield(Context& cx, MergeContext& mc, bool xskipprompt) {
    return processmergefield(cx, mc, xskipprompt, MergeMarkup::None);
}

std::string processmergefield(Context& cx, MergeContext& mc, bool xskipprompt, MergeMarkup markup) {
    bool listLines = false;
    // The steps after this depend on their order: format first, then the test for an error text,
    // then the escapes. The test has to see the braces before rtfEscape puts backslashes to them.
    std::string result = resolve(cx, mc, xskipprompt, listLines);
    // Runs before any escaping, because a letter such as "U" would otherwise turn an entity like
    // "&amp;" into "&AMP;".
    result = applyFormat(mc.xprefix, result);

    // 6. An optional code (written wholly in lower case) drops its error text.
    if (mc.lcfoundtext && !hasUpperCase(*mc.lcfoundtext) && result.find('{') != std::string::npos &&
        result.find('}') != std::string::npos)
        return "";

    // Follows the optional-code test, so only text that is really going into the letter is
    // escaped.
    if (markup == MergeMarkup::Html) result = htmlEscapeValue(result);
    if (listLines && mc.emailhtml && !mc.emailhtml->empty()) result = markListLines(result);

    // 7. Rich text: the result escaped, each line end followed by a paragraph mark.
    if (mc.xmergeisrtf.value_or(false)) {
        // Escaped before the paragraph marks are added, since their own backslash would be doubled
        // otherwise. "a\r\nb" becomes "a\r\n\par b".
        std::string escaped = rtfEscape(result), out;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            out += escaped[i];
            // Only a LF directly after a CR gets the mark; i > 0 keeps the look back inside the
            // text.
            if (escaped[i] == '\n' && i > 0 && escaped[i - 1] == '\r') out += "\\par ";
        }
        result = std::move(out);
    }
    return result;
}

void setmergecode(MergeContext& mc, std::string_view marker) {
    // Kept in its original case, which processmergefield needs to recognise an optional code.
    mc.lcfoundtext = std::string(marker);
    // In "<<u:Surname>>" the character at index 3 is the colon: xprefix becomes "U", xthistext
    // "<<SURNAME>>" and lcmergefield "SURNAME". The size test keeps the index inside a short
    // marker.
    if (marker.size() > 3 && marker[3] == ':') {
        mc.xprefix = upper(marker.substr(2, 1));
        mc.xthistext = "<<" + upper(marker.substr(4));
    } else {
        mc.xprefix = "*";
        mc.xthistext = upper(marker);
    }
    // Takes two characters off each end without looking at them, so the marker must carry both
    // pairs of brackets. Below four characters the subtraction would wrap around, hence the empty
    // name.
    mc.lcmergefield = mc.xthistext.size() >= 4 ? mc.xthistext.substr(2, mc.xthistext.size() - 4) : std::string();
}

std::string htmlEscapeValue(std::string_view text) {
    // Escaped between the markers' own "<<" and ">>", which stay as written
    // so that a value holding a code is merged in turn.
    std::string out;
    out.reserve(text.size());
    // Start of the stretch not yet written. In "a<<B>>&c" the pieces "a", "B" and "&c" are escaped
    // one by one and the two bracket pairs are copied between them, giving "a<<B>>&amp;c".
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        // Only a doubled bracket counts as a marker's own; a single "<" stays in the stretch and
        // is escaped with it.
        if ((text[i] == '<' || text[i] == '>') && text[i + 1] == text[i]) {
            out += htmlEscape(text.substr(from, i - from));
            out.append(2, text[i]);
            // Steps over the second bracket as well, so in "<<<" the first two are kept and the
            // third is escaped.
            from = ++i + 1;
        }
    }
    // Writes the rest after the last bracket pair, or the whole text when there was none.
    out += htmlEscape(text.substr(from));
    return out;
}

std::string rtfEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // These three characters have a meaning in rich text, so "{a\b}" becomes "\{a\\b\}". All
        // others, line ends included, pass unchanged.
        if (c == '\\' || c == '{' || c == '}') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace zor
