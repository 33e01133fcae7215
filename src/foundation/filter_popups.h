// Filter pick-lists: shortcut menus at the mouse pointer that let a screen
// narrow its list by one value. Each answers a condition of our SQL for the
// calling screen to apply, or "" when nothing was picked (the menu
// dismissed, or its placeholder bar picked).
//
//  - categorypopup: the seven activity categories, "category = 6";
//  - chtypepopup, chcategorypopup, chsupplierpopup: the distinct types,
//    categories and suppliers of the active items of the price list
//    `charglst`, "supplier = 'Acme'".
//
// A value is answered as an SQL string literal with its single quotes
// doubled, never as the platform's double-quoted text (which SQLite reads as
// a column name, and which a value holding a quote would break), so the
// condition compares the column with the whole stored value and no part of
// a value is read as SQL. The activity-type pick list `typepopup` is in
// lists.h.
#pragma once

#include <string>

namespace zor {

struct Context;

// The seven activity categories in their number order; a pick of bar n
// answers "category = n".
std::string categorypopup(Context& cx);

// The distinct non-empty values of one column of the active `charglst`
// items (selected into the cursor `atemptemp`, closed before the menu
// shows), in ascending order; one placeholder bar that picks nothing when
// there is none or the select failed. Answers "<column> = '<value>'".
std::string chtypepopup(Context& cx);
std::string chcategorypopup(Context& cx);
std::string chsupplierpopup(Context& cx);

// The bar captions of categorypopup, bar n being category n.
inline constexpr const char* kActivityCategories[] = {
    "Appointment Booking Confirmation",
    "Appointment Reminder",
    "Follow Up Appointment Reminder",
    "Marketing / Mail Shot",
    "Referral",
    "Discharge",
    "Non-specific / General",
};

inline constexpr const char* kNoChargeTypes = "{No Types Specified in Charges List}";
inline constexpr const char* kNoChargeCategories = "{No Categories Specified in Charges List}";
inline constexpr const char* kNoChargeSuppliers = "{No Suppliers Specified in Charges List}";

}  // namespace zor
