// Fitting a text to its control's width by its point size.
#include "checkin/qt/text_fit.h"

#include <QFontMetrics>

namespace zor::checkin::qt {

// Tries one point size after another, downwards. A line may take `width` - `margin` pixels, 88 for
// 100 and 12. `smallest` itself is returned unmeasured, and a `size` already at or below it comes
// back unchanged.
int fittingPointSize(QFont font, const QStringList& texts, int width, int size, int margin, int smallest) {
    for (; size > smallest; --size) {
        font.setPointSize(size);
        const QFontMetrics fm(font);
        bool fits = true;
        for (const QString& text : texts)
            for (const QString& line : text.split(QLatin1Char('\n')))
                if (fm.horizontalAdvance(line) > width - margin) fits = false;
        if (fits) break;
    }
    return size;
}

// Measures against the label's present width, so its geometry must be set first.
void fitLabelText(QLabel* label, int designedSize, int margin) {
    QFont f = label->font();
    f.setPointSize(fittingPointSize(f, {label->text()}, label->width(), designedSize, margin));
    label->setFont(f);
}

}  // namespace zor::checkin::qt
