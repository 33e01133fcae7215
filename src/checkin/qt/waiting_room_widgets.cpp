// The summary strip and the who-to-see panel.
#include "checkin/qt/waiting_room_widgets.h"

#include <QResizeEvent>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>

#include "checkin/qt/keyboard_widgets.h"
#include "checkin/qt/text_fit.h"

namespace zor::checkin::qt {

namespace {

// Room a button's frame takes from its caption, pixels.
constexpr int kCaptionMargin = 12;

// A box for showing text: disabled and without focus, it takes neither typing nor the keyboard
// focus from the form's fields.
QPlainTextEdit* makeBox(const QString& name, QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setEnabled(false);
    box->setReadOnly(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent, int pointSize, bool bold) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

}  // namespace

// Places the controls whose position does not depend on the panel's width; resizeEvent places the
// others. The timer is made here but stands still until start().
SummaryPanel::SummaryPanel(Context& cx, std::string onDutyFile, StepRunner run, QWidget* parent)
    : QWidget(parent), cx_(cx), onDutyFile_(std::move(onDutyFile)), run_(std::move(run)) {
    setObjectName(QStringLiteral("SUMMARY"));
    setAttribute(Qt::WA_StyledBackground, true);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("summaryTimer"));
    connect(timer_, &QTimer::timeout, this, [this] { dosummary(); });

    header1_ = makeLabel(QStringLiteral("header1"), QStringLiteral("Therapists On Duty"), this, 14, true);
    header2_ = makeLabel(QStringLiteral("Header2"), QStringLiteral("Current Waiting List"), this, 14, true);
    const char* heads[] = {"Physiotherapists:", "Osteopaths:", "Chiropractors:", "Sports Therapists:"};
    QFont boxFont = font();
    boxFont.setPointSize(12);
    // The index is the Discipline value (Physio 0 to Sports 3) under which the summary data files
    // its names, so the headings must keep that order.
    for (int i = 0; i < 4; ++i) {
        honduty_[i] = makeLabel(QStringLiteral("honduty%1").arg(i + 1), QString::fromLatin1(heads[i]), this, 11, true);
        onduty_[i] = makeBox(QStringLiteral("onduty%1").arg(i + 1), this);
        onduty_[i]->setFont(boxFont);
        honduty_[i]->setGeometry(8, 40 + i * 50, 160, 24);
    }
    header1_->setGeometry(8, 8, 380, 30);
    waitinglist_ = makeBox(QStringLiteral("waitinglist"), this);
    waitinglist_->setFont(boxFont);
    setMinimumHeight(kHeight);
}

void SummaryPanel::start() {
    // Fills the strip at once; the timer's first tick comes a whole interval later.
    dosummary();
    timer_->start(kRefreshMs);
}

void SummaryPanel::dosummary() {
    run_("CHECKIN.SUMMARY.DOSUMMARY", [this] {
        // The qualified name picks the free routine, not this method. If the read raises, the
        // assignment and the lines after it do not run, so the boxes keep their previous contents.
        data_ = zor::checkin::dosummary(cx_, onDutyFile_);
        for (int i = 0; i < 4; ++i) onduty_[i]->setPlainText(QString::fromStdString(data_.onduty[i]));
        QString list;
        for (const auto& name : data_.waiting) list += QString::fromStdString(name) + QLatin1Char('\n');
        waitinglist_->setPlainText(list);
    });
}

void SummaryPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int w = width();
    header2_->setGeometry(w - 234, 8, 230, 30);
    waitinglist_->setGeometry(w - 234, 40, 230, height() - 45);
    // The boxes end 7 pixels before the waiting list: at a width of 1024 they run from 170 to 783
    // and the list starts at 790.
    for (int i = 0; i < 4; ++i) onduty_[i]->setGeometry(170, 38 + i * 50, w - 411, 46);
}

HereToSeePanel::HereToSeePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("heretosee"));
}

void HereToSeePanel::display(const WhoToSee& designed) {
    const QObjectList previous = children();  // a copy: deleting a child changes the list
    // Deleted at once rather than later, so that no old control shares a name with the new ones
    // built below.
    for (QObject* child : previous)
        if (child->isWidgetType()) delete child;

    // A panel too low for the designed display (a small screen, many rows
    // of practitioners) gets it shrunk to its height rather than running
    // on under the Restart button and the summary strip.
    const WhoToSee v = fitWhoToSeeToHeight(designed, height());
    // Rounds down as whoToSeeBottom does, so the heights drawn agree with those the fit was worked
    // out from: at scale 0.5 a 66-pixel line becomes 33 and its 36-point letters 18. The minimum
    // of 1 keeps font sizes valid.
    auto scaled = [&v](int designedSize) { return std::max(1, static_cast<int>(std::floor(designedSize * v.scale))); };
    const int lineHeight = scaled(kWhoToSeeLineHeight), buttonHeight = scaled(kWhoToSeeButtonHeight);
    const int orHeight = scaled(kWhoToSeeOrHeight);

    int bottom = 0;
    for (const WhoToSeeText& t : v.lines) {
        auto* l = new AnyLabel(this, QString::fromStdString(t.text));
        l->setObjectName(QString::fromStdString(t.name));
        QFont lineFont = font();
        lineFont.setPointSize(fittingPointSize(lineFont, {l->text()}, v.panelWidth, scaled(36), 0));
        l->setFont(lineFont);
        l->setAlignment(Qt::AlignCenter);
        l->setGeometry(0, t.top, v.panelWidth, lineHeight);
        bottom = std::max(bottom, t.top + lineHeight);
        // A child added to a panel that is already visible stays hidden until it is shown.
        l->show();
    }
    auto px = [](double x) { return static_cast<int>(std::lround(x)); };
    auto captionOf = [](const WhoToSeeButton& b) {
        // The layout parts name and discipline by a carriage return; fittingPointSize splits at
        // line feeds, so each caption line is measured by itself after this.
        return QString::fromStdString(b.caption).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    };
    // One size for every button, the largest at which each caption fits.
    QFont buttonFont = font();
    QStringList captions;
    for (const WhoToSeeButton& b : v.buttons) captions << captionOf(b);
    int narrowest = INT_MAX;
    // Widths are differences of rounded edges, so rounding errors do not add up along the row.
    // Three buttons on 944 pixels are 261.33 wide each and come out as 261, 262 and 261; the
    // narrowest, 261, decides the letters. Without buttons the value stays INT_MAX and the fit has
    // no caption to measure.
    for (const WhoToSeeButton& b : v.buttons) narrowest = std::min(narrowest, px(b.left + b.width) - px(b.left));
    buttonFont.setPointSize(fittingPointSize(buttonFont, captions, narrowest, scaled(20), kCaptionMargin));
    for (const WhoToSeeButton& b : v.buttons) {
        QString caption = captionOf(b);
        auto* k = new KeyButton(QString::fromStdString(b.name), caption, KeyKind::Practitioner, this);
        k->setFont(buttonFont);
        k->setGeometry(px(b.left), b.top, px(b.left + b.width) - px(b.left), buttonHeight);
        bottom = std::max(bottom, b.top + buttonHeight);
        k->show();
    }
    for (const WhoToSeeOr& o : v.ors) {
        auto* l = new OrLabel(this);
        l->setObjectName(QString::fromStdString(o.name));
        QFont f = l->font();
        f.setPointSize(scaled(20));
        l->setFont(f);
        l->setGeometry(px(o.left), o.top, kWhoToSeeOrWidth, orHeight);
        l->show();
    }
    // The panel keeps its top edge and is not made lower. A panel without a height yet was not
    // fitted above, so here it grows down to its lowest control.
    setGeometry(v.panelLeft, y(), v.panelWidth, std::max(height(), bottom));
}

}  // namespace zor::checkin::qt
