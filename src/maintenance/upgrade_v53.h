// Upgrade step 4.0.53: some seventy columns and their first values, a
// location for every payment, the client-log tree's branches, estimates
// renumbered from their record numbers, the custom forms' heading and
// sub-heading fonts, the chart settings, and the estimate, invoice and
// receipt report layouts (maintenance/report_layouts.h).
//
// The step follows the pattern of the earlier steps (upgrade_pre50.h): each
// column through sqlmodifytable in the step's order, -1 ending the run, 1
// starting the conversion tied to that very column; conversions as
// statements on the data set's tables, without stamp fields or audit rows.
// Three pieces of work run at every run of the step: the client-log
// branches (each added only when missing), and the stock estimate and
// receipt layouts brought in where the data set lacks them.
//
// Record numbers are rowids: the estimates' new numbers, and the key of an
// inserted client-log branch. A conversion whose table (or layout folder)
// does not exist has nothing to do.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "maintenance/upgrade_steps.h"

namespace zor {

struct Context;

// What step 4.0.53 calls outside the upgrade.
struct V53Services {
    // The single-table reindex (`redocdx`) of a table named in capitals,
    // "PROVCODE" here. Called inside the step's transaction; its result is
    // not tested. Default: the table's tags made again from the catalogue.
    std::function<void(Context&, std::string_view table)> redocdx;
};

// Adds step 4.0.53 to `steps` (the registry must hold no step at or above
// 4.0.53 yet).
Status addV53Steps(UpgradeSteps& steps, V53Services services = {});

// The look-up list of the provider codes: four lines joined by a carriage
// return, each a column's field expression, heading and width.
std::string provcodeBrowseExpression();

// The progress caption of the payments' locations.
inline constexpr const char* kPaymentLocationsCaption = "Please wait - making updates to payments table";

// The expressions step 4.0.53 writes into the estimate layouts: the line's
// description with its charge notes, and the estimate's details with the
// client of an estimate addressed to a third party. SQLite expressions
// over the cursors `echglist` and `qhead`, each beginning with the search
// text that finds it, so a later run finds and writes it unchanged.
std::string estimateDescriptionExpression();
std::string estimateDetailsExpression();

// The four layout operations of the step. Each is silent and never stops
// the step: a copy that fails is left undone, a layout that cannot be
// opened (missing, held exclusively elsewhere, not a layout file) keeps its
// old form, and a search that matches nothing changes nothing.
//   bringInEstimateLayouts  `estimate` and `default estimate` from the
//                           data folder's `update` into the data set's
//                           `Formats`, each only when `Formats` lacks it;
//   adjustInvoiceLayouts    in every layout of `InvoiceLayouts`, the first
//                           match of each of the practitioner, register
//                           number, provider code and authorisation code
//                           searches (label, then field) fixed to the bottom;
//   adjustEstimateLayouts   in both estimate layouts of `Formats`: the label
//                           "Estimate Ref." reads "Estimate No.", the line
//                           cursor `ichglist` becomes `echglist`, the
//                           description and details expressions above, the
//                           tax heading and the boxes of type 7, code 4,
//                           fill 1 fixed to the bottom;
//   bringInReceiptLayout    `ReceiptPrinter` from `update` into
//                           `InvoiceLayouts` when it lacks it.
void bringInEstimateLayouts(Context& cx);
void adjustInvoiceLayouts(Context& cx);
void adjustEstimateLayouts(Context& cx);
void bringInReceiptLayout(Context& cx);

// Every occurrence of `ichglist`, in any letter case, replaced by "echglist".
std::string renameLineCursor(std::string_view expr);

}  // namespace zor
