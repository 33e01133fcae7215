// Fitting a text to the room a control gives it: the kiosk's texts keep
// their designed sizes wherever they fit, and a long name or a narrow button
// shows its whole text in smaller letters instead of cutting it.
#pragma once

#include <QFont>
#include <QLabel>
#include <QStringList>

namespace zor::checkin::qt {

// The largest point size from `size` down to `smallest` at which every line
// (split at '\n') of every text of `texts` is at most `width` - `margin`
// pixels wide in `font`; `smallest` when none fits.
int fittingPointSize(QFont font, const QStringList& texts, int width, int size, int margin, int smallest = 10);

// Gives `label` the largest point size up to `designedSize` at which its
// text fits its width less `margin` (the other font settings kept).
void fitLabelText(QLabel* label, int designedSize, int margin);

}  // namespace zor::checkin::qt
