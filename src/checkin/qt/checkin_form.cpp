// The check-in form's widgets: pages, layout, colours, logo, timers and
// the confirmation form, over the plain page flow.
#include "checkin/qt/checkin_form.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

#include "checkin/kiosk_run.h"
#include "checkin/qt/keyboard_widgets.h"
#include "checkin/qt/text_fit.h"
#include "checkin/qt/waiting_room_widgets.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor::checkin::qt {

namespace {

// Goes through parseColour rather than pasting the setting in, so a mistyped colour yields the
// fallback and cannot break the whole style sheet.
QString rgbText(const std::string& setting, Rgb fallback) {
    Rgb c = parseColour(setting, fallback);
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red).arg(c.green).arg(c.blue);
}

// The colours of the form: every control the main colours, disabled ones
// included; key and command buttons the button colours; the typed-name
// labels black on white.
QString styleSheetFor(const KioskSettings& s) {
    const QString fg = rgbText(s.gforeground, {255, 255, 255});
    const QString bg = rgbText(s.gbackground, {0, 64, 128});
    const QString bfg = rgbText(s.gbuttonforeground, {0, 0, 0});
    const QString bbg = rgbText(s.gbuttonbackground, {205, 216, 206});
    // The selectors #text1 and #SUMMARY match object names, so renaming those widgets silently
    // drops their rules. The four colours are filled in by one arg() call: %1 and %2 are the main
    // text and background, %3 and %4 those of the buttons.
    return QStringLiteral(
               "QWidget { color: %1; background-color: %2; }"
               "QWidget:disabled { color: %1; background-color: %2; }"
               "QPlainTextEdit:disabled { color: %1; background-color: %2; border: none; }"
               "QPushButton, QPushButton:disabled { color: %3; background-color: %4;"
               " border: 1px solid rgb(96,96,96); border-radius: 6px; }"
               "QPushButton:pressed { background-color: rgb(150,160,152); }"
               "QLabel#text1 { color: black; background-color: white; }"
               "QWidget#SUMMARY { border-top: 2px solid %1; }")
        .arg(fg, bg, bfg, bbg);
}

// The default logo: the product's name on a plain badge.
QPixmap defaultLogo() {
    QPixmap pm(220, 90);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255));
    p.setPen(QPen(QColor(205, 216, 206), 3));
    // The rectangle is inset by 2 pixels because the pen is 3 wide and draws 1.5 pixels outside
    // it; at 219.5 the border still fits the 220-pixel pixmap.
    p.drawRoundedRect(QRectF(2, 2, 216, 86), 14, 14);
    QFont f = p.font();
    f.setPointSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 64, 128));
    p.drawText(QRect(0, 2, 220, 56), Qt::AlignCenter, QStringLiteral("ZOR"));
    f.setPointSize(12);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 54, 220, 28), Qt::AlignCenter, QStringLiteral("Self Check In"));
    return pm;
}

// The welcome page: a touch anywhere, on the page or its texts, begins.
class TouchPage : public QWidget {
public:
    TouchPage(QWidget* parent, std::function<void()> touched) : QWidget(parent), touched_(std::move(touched)) {}

protected:
    // Acts on the press, not the release. The page's labels let mouse events through (see
    // addLabel), so a touch on a text arrives here as well.
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        touched_();
    }

private:
    std::function<void()> touched_;
};

constexpr int kButtonWidth = 200;
constexpr int kButtonHeight = 80;

// The designed sizes of the typed names: the labels text1 and the
// "Surname: " line of the first-name page.
constexpr int kTypedNamePointSize = 30;
constexpr int kSurnameLinePointSize = 24;
// Room kept between a typed name and the edges of its white box, pixels.
constexpr int kTypedNameMargin = 16;

}  // namespace

// --- The confirmation form ---

ConfirmClientForm::ConfirmClientForm(const KioskSettings& settings, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("confirmclient"));
    // A QWidget subclass does not paint its style sheet background without this attribute, and the
    // pages beneath would show through the confirmation.
    setAttribute(Qt::WA_StyledBackground, true);
    auto label = [this](const QString& name, int size, bool bold) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPointSize(size);
        f.setBold(bold);
        l->setFont(f);
        return l;
    };
    label1_ = label(QStringLiteral("Label1"), 32, false);
    label1_->setText(QString::fromLatin1(kConfirmPrompt));
    label2_ = label(QStringLiteral("Label2"), 40, true);
    label3_ = label(QStringLiteral("Label3"), 30, false);

    container_ = new KeyContainer(this);
    container_->setObjectName(QStringLiteral("Container1"));
    // There is no text box to type into here, so the container serves as its own input object.
    container_->setInputObject(container_);
    // Keys are twice the on-screen key's width but never smaller than a command button. With the
    // defaults 75 and 65 this gives 200 by 80, puts No at x = 280 and makes the container 480
    // wide.
    const int w = std::max(settings.gkeywidth * 2, kButtonWidth), h = std::max(settings.gkeyheight, kButtonHeight);
    auto* yes = new KeyButton(QStringLiteral("btnYes"), QStringLiteral("Yes"), KeyKind::Enter, container_);
    auto* no = new KeyButton(QStringLiteral("btnNo"), QStringLiteral("No"), KeyKind::Enter, container_);
    QFont kf = yes->font();
    kf.setPointSize(24);
    yes->setFont(kf);
    no->setFont(kf);
    yes->setGeometry(0, 0, w, h);
    no->setGeometry(w + 80, 0, w, h);
    container_->setFixedSize(2 * w + 80, h);
    // Both keys have the same kind, so the answer is told by comparing pointers: the Yes key
    // answers true, any other key false.
    connect(container_, &KeyContainer::keyTouched, this,
            [this, yes](KeyButton* k) { emit answered(k == yes); });
    // A child that is not hidden explicitly would appear together with its parent; this one must
    // wait for confirmationOpened.
    hide();
}

void ConfirmClientForm::fill(const ClientMatch& client) {
    label2_->setText(QString::fromStdString(confirmationName(client)));
    label3_->setText(QString::fromStdString(confirmationBirthday(client.dob)));
}

// Both keys are looked up by object name, so the names given in the constructor must stay the
// same.
QPushButton* ConfirmClientForm::yesKey() const { return container_->findChild<QPushButton*>(QStringLiteral("btnYes")); }
QPushButton* ConfirmClientForm::noKey() const { return container_->findChild<QPushButton*>(QStringLiteral("btnNo")); }

// Everything is placed from the middle of the height. At 1024 the prompt stands at 312, the name
// at 392, the birthday at 489 and the keys at 593, so none of them overlap.
void ConfirmClientForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int W = width(), H = height();
    label1_->setGeometry(0, H / 2 - 200, W, 70);
    label2_->setGeometry(0, H / 2 - 120, W, 90);
    label3_->setGeometry(0, H / 2 - 23, W, 70);
    container_->move((W - container_->width()) / 2, H / 2 + 81);
}

// --- The check-in form ---

CheckinForm::CheckinForm(Context& cx, const KioskSettings& settings, FormHooks hooks, QWidget* parent)
    : QWidget(parent), cx_(cx), settings_(settings), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("checkin"));
    setAttribute(Qt::WA_StyledBackground, true);
    // Takes the member hooks_, because the parameter was already moved from. The flow holds this
    // form as its view before any widget exists, which is why open() is called only after
    // everything has been built.
    flow_ = std::make_unique<CheckinFlow>(cx_, settings_, hooks_, static_cast<CheckinView*>(this));

    idleTimer_ = new QTimer(this);
    idleTimer_->setObjectName(QStringLiteral("Timer1"));
    // Timer ticks, like touches, enter the flow through guarded(), so an error in one cannot
    // escape into Qt's event loop and a finished form ignores it.
    connect(idleTimer_, &QTimer::timeout, this,
            [this] { guarded("CHECKIN.TIMER1.TIMER", [this] { flow_->idleTimerFired(); }); });
    page7Timer_ = new QTimer(this);
    page7Timer_->setObjectName(QStringLiteral("Timer7"));
    connect(page7Timer_, &QTimer::timeout, this, [this] {
        guarded("CHECKIN.PAGEFRAME1.PAGE7.TIMER1.TIMER", [this] { flow_->page7TimerFired(); });
    });

    buildPages();

    // Needs flow_ for the on-duty file. The panel is handed guarded() as its runner, so errors in
    // its own steps take the same road as those of the form.
    summary_ = new SummaryPanel(cx_, flow_->onDutyFile(),
                                [this](const char* procedure, const std::function<void()>& step) {
                                    guarded(procedure, step);
                                },
                                this);
    summary_->setVisible(settings_.gshowsummary);

    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("logo1"));
    QPixmap pm;
    const QString custom = QString::fromStdString(settings_.currentdatafolder + "graphics/checkinlogo.bmp");
    // The null test after loading covers both a missing file and one that exists but cannot be
    // read as an image; either way the drawn badge is used.
    if (QFileInfo::exists(custom)) pm.load(custom);
    if (pm.isNull()) pm = defaultLogo();
    logo_->setPixmap(pm);
    logo_->setFixedSize(pm.size());
    logo_->setAttribute(Qt::WA_TranslucentBackground);
    // The form's style sheet gives each QWidget a background colour; this label's own sheet
    // overrides it so that the logo's transparent parts stay transparent.
    logo_->setStyleSheet(QStringLiteral("background: transparent;"));

    confirm_ = new ConfirmClientForm(settings_, this);
    connect(confirm_, &ConfirmClientForm::answered, this, [this](bool yes) {
        guarded(yes ? "CONFIRMCLIENT.KEYBUTTON1.CLICK" : "CONFIRMCLIENT.KEYBUTTON2.CLICK",
                [this, yes] { flow_->answerConfirmation(yes); });
    });

    applyColours();
    resize(1280, 1024);
    // The form is not visible yet, so Qt holds back the resize event of the line above until it is
    // shown. The flow is therefore told the width by hand before it opens the first page.
    guarded("CHECKIN.INIT", [this] {
        flow_->setFormWidth(width());
        flow_->open();
    });
    summary_->start();
}

CheckinForm::~CheckinForm() {
    // Children (and their timers) go with the form; the flow reports to
    // nothing any more.
    if (flow_) flow_->setView(nullptr);
    if (hooks_.onClosed) {
        try {
            hooks_.onClosed();
        } catch (...) {
            // Nothing may leave a destructor.
        }
    }
}

QWidget* CheckinForm::page(int number) const {
    return number >= 1 && number <= 7 ? pages_[number - 1] : nullptr;
}

QPushButton* CheckinForm::addButton(QWidget* page, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, page);
    b->setObjectName(name);
    // Touching a command button must not move the keyboard focus to it.
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setPointSize(22);
    f.setBold(true);
    b->setFont(f);
    b->resize(kButtonWidth, kButtonHeight);
    return b;
}

QLabel* CheckinForm::addLabel(QWidget* page, const QString& name, const QString& text, int pointSize, bool bold) {
    auto* l = new QLabel(text, page);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    // Lets a touch pass through the label to the page beneath; without it the welcome texts would
    // swallow the touch that begins a check-in.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

void CheckinForm::buildPages() {
    pageframe_ = new QStackedWidget(this);
    pageframe_->setObjectName(QStringLiteral("pageframe1"));

    auto* p1 = new TouchPage(pageframe_, [this] {
        guarded("CHECKIN.PAGEFRAME1.PAGE1.CLICK", [this] { flow_->touchWelcome(); });
    });
    pages_[0] = p1;
    // The pages are added in order, so page n has index n - 1 both in pages_ and in the stacked
    // widget; pageShown relies on this.
    for (int i = 1; i < 7; ++i) pages_[i] = new QWidget(pageframe_);
    for (int i = 0; i < 7; ++i) {
        pages_[i]->setObjectName(QStringLiteral("Page%1").arg(i + 1));
        pageframe_->addWidget(pages_[i]);
    }

    // Page 1: welcome.
    welcome_[0] = addLabel(p1, QStringLiteral("lblUse"), QStringLiteral("Use this screen to check yourself in"), 28);
    welcome_[1] = addLabel(p1, QStringLiteral("lblWelcome"), QStringLiteral("Welcome"), 80, true);
    welcome_[2] = addLabel(p1, QStringLiteral("lblTouch"), QStringLiteral("Touch the screen to begin"), 32);

    // The hidden boxes the keyboards type into.
    surnameBox_ = new QLineEdit(this);
    surnameBox_->setObjectName(QStringLiteral("surname"));
    surnameBox_->setMaxLength(static_cast<int>(kTypedNameWidth));
    surnameBox_->hide();
    firstnameBox_ = new QLineEdit(this);
    firstnameBox_->setObjectName(QStringLiteral("firstname"));
    firstnameBox_->setMaxLength(static_cast<int>(kTypedNameWidth));
    firstnameBox_->hide();

    // `page` counts from 1 and may be 2 or 3 only: text1_ has one label for each of these pages,
    // at index page - 2.
    auto keyboardPage = [this](int page, const QString& instruction, TypedName target) {
        QWidget* pg = pages_[page - 1];
        instruction_[page - 1] = addLabel(pg, QStringLiteral("lblInstruction"), instruction, 26, true);
        auto* label = addLabel(pg, QStringLiteral("text1"), QString(), kTypedNamePointSize, true);
        text1_[page - 2] = label;
        auto* kb = new Keyboard(pg);
        kb->setObjectName(QStringLiteral("keyboard"));
        QFont f = kb->font();
        f.setPointSize(20);
        f.setBold(true);
        QFont backFont = f;
        backFont.setPointSize(12);
        for (KeyButton* k : kb->keys()) k->setFont(k->kind() == KeyKind::Back ? backFont : f);
        // `target` is captured by value because the connection outlives this call. Keys that are
        // neither Back nor Character are ignored.
        connect(kb, &KeyContainer::keyTouched, this, [this, target](KeyButton* k) {
            guarded("KEYBUTTON.CLICK", [this, target, k] {
                if (k->kind() == KeyKind::Back) flow_->backKey(target);
                else if (k->kind() == KeyKind::Character) flow_->typeKey(target, k->value().toStdString());
            });
        });
        return kb;
    };

    // Page 2: surname.
    keyboard2_ = keyboardPage(2, QStringLiteral("Key in your Surname then touch Next"), TypedName::Surname);
    // Command buttons get no member of their own. Pages reuse the names btnNext, btnBack and
    // btnRestart, and relayout finds them by name among the page's direct children, so a renamed
    // button would stay unplaced.
    connect(addButton(pages_[1], QStringLiteral("btnNext"), QStringLiteral("Next")), &QPushButton::clicked, this,
            [this] { guarded("CHECKIN.PAGEFRAME1.PAGE2.NEXT.CLICK", [this] { flow_->next(); }); });
    connect(addButton(pages_[1], QStringLiteral("btnRestart"), QStringLiteral("Restart")), &QPushButton::clicked,
            this, [this] { guarded("CHECKIN.PAGEFRAME1.PAGE2.RESTART.CLICK", [this] { flow_->restart(); }); });

    // Page 3: first name.
    keyboard3_ = keyboardPage(3, QStringLiteral("Key in your First Name then touch Next"), TypedName::Firstname);
    surnameLine_ = addLabel(pages_[2], QStringLiteral("lblSurname"), QString(), kSurnameLinePointSize);
    connect(addButton(pages_[2], QStringLiteral("btnNext"), QStringLiteral("Next")), &QPushButton::clicked, this,
            [this] { guarded("CHECKIN.PAGEFRAME1.PAGE3.NEXT.CLICK", [this] { flow_->next(); }); });
    connect(addButton(pages_[2], QStringLiteral("btnBack"), QStringLiteral("Back")), &QPushButton::clicked, this,
            [this] { guarded("CHECKIN.PAGEFRAME1.PAGE3.BACK.CLICK", [this] { flow_->back(); }); });

    const int kw = settings_.gkeywidth, kh = settings_.gkeyheight;
    QFont pickerFont = font();
    pickerFont.setPointSize(18);
    pickerFont.setBold(true);

    // Page 4: birth month.
    instruction_[3] = addLabel(pages_[3], QStringLiteral("lblInstruction"),
                               QStringLiteral("Please Select the Month of your Birthday"), 26, true);
    // A month key is wider than a letter key to hold the month's name: with the default width of
    // 75 it is 75 * 2 + 20 = 170 pixels.
    months_ = new MonthsPicker(kw * 2 + 20, kh, pages_[3]);
    months_->setObjectName(QStringLiteral("months"));
    // Never shown; it is the input object that pageShown gives the month keys while page 4 is up.
    // hday_ and hreason_ do the same for their pages.
    hmonth_ = new QLabel(pages_[3]);
    hmonth_->setObjectName(QStringLiteral("hmonth"));
    hmonth_->hide();
    for (KeyButton* k : months_->keys()) k->setFont(pickerFont);
    connect(months_, &KeyContainer::keyTouched, this, [this](KeyButton* k) {
        guarded("KEYBUTTON.CLICK", [this, k] { flow_->chooseMonth(k->value().toStdString()); });
    });
    connect(addButton(pages_[3], QStringLiteral("btnBack"), QStringLiteral("Back")), &QPushButton::clicked, this,
            [this] { guarded("CHECKIN.PAGEFRAME1.PAGE4.BACK.CLICK", [this] { flow_->back(); }); });

    // Page 5: birth day.
    daySelected_ = addLabel(pages_[4], QStringLiteral("lblSelected"), QString(), 26, true);
    instruction_[4] = addLabel(pages_[4], QStringLiteral("lblInstruction"),
                               QStringLiteral("select the Day of your birthday"), 26, true);
    days_ = new DaysPicker(kw, kh, pages_[4]);
    days_->setObjectName(QStringLiteral("daysofmonth"));
    hday_ = new QLabel(pages_[4]);
    hday_->setObjectName(QStringLiteral("hday"));
    hday_->hide();
    for (KeyButton* k : days_->keys()) k->setFont(pickerFont);
    connect(days_, &KeyContainer::keyTouched, this, [this](KeyButton* k) {
        guarded("KEYBUTTON.CLICK", [this, k] { flow_->chooseDay(k->value().toStdString()); });
    });
    connect(addButton(pages_[4], QStringLiteral("btnBack"), QStringLiteral("Back")), &QPushButton::clicked, this,
            [this] { guarded("CHECKIN.PAGEFRAME1.PAGE5.BACK.CLICK", [this] { flow_->back(); }); });

    // Page 6: the assessment question.
    instruction_[5] = addLabel(pages_[5], QStringLiteral("lblInstruction"),
                               QStringLiteral("Do you have a problem that requires assessment?"), 26, true);
    // The default keys of 75 by 65 give 225 by 80; the command button's size is the lower limit
    // for small key settings.
    reason_ = new ReasonPicker(std::max(kw * 3, kButtonWidth), std::max(kh + 15, kButtonHeight), pages_[5]);
    reason_->setObjectName(QStringLiteral("reason"));
    hreason_ = new QLabel(pages_[5]);
    hreason_->setObjectName(QStringLiteral("hreason"));
    hreason_->hide();
    QFont reasonFont = font();
    reasonFont.setPointSize(28);
    reasonFont.setBold(true);
    for (KeyButton* k : reason_->keys()) k->setFont(reasonFont);
    connect(reason_, &KeyContainer::keyTouched, this, [this](KeyButton* k) {
        // Passes the key's caption, where months and days pass its value. Rewording a caption
        // therefore changes what the flow receives.
        guarded("KEYBUTTON.CLICK", [this, k] { flow_->chooseReason(k->text().toStdString()); });
    });
    connect(addButton(pages_[5], QStringLiteral("btnBack"), QStringLiteral("Back")), &QPushButton::clicked, this,
            [this] { guarded("CHECKIN.PAGEFRAME1.PAGE6.BACK.CLICK", [this] { flow_->back(); }); });

    // Page 7: whom to see.
    heretosee_ = new HereToSeePanel(pages_[6]);
    connect(addButton(pages_[6], QStringLiteral("btnRestart"), QStringLiteral("Restart")), &QPushButton::clicked,
            this, [this] { guarded("CHECKIN.PAGEFRAME1.PAGE7.RESTART.CLICK", [this] { flow_->restart(); }); });
}

void CheckinForm::applyColours() { setStyleSheet(styleSheetFor(settings_)); }

// relayout uses the page widgets without null checks, so buildPages must have run before the first
// resize event arrives. The flow is told the new width because it works with the form's width too.
void CheckinForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
    if (flow_) flow_->setFormWidth(width());
}

void CheckinForm::relayout() {
    const int W = width(), Hform = height();
    const bool withSummary = settings_.gshowsummary;
    const int summaryHeight = withSummary ? SummaryPanel::kHeight : 0;
    const int H = Hform - summaryHeight;  // the page frame's height
    pageframe_->setGeometry(0, 0, W, H);
    if (summary_) summary_->setGeometry(0, H, W, summaryHeight);
    if (logo_) {
        // Stands 40 pixels from the top and right edges and is raised above the page frame, which
        // covers the same area.
        logo_->move(W - 40 - logo_->width(), 40);
        logo_->raise();
    }
    if (confirm_) {
        // Covers the full form, summary strip included. The logo was just raised, so an open
        // confirmation has to be raised again to stay on top.
        confirm_->setGeometry(0, 0, W, Hform);
        if (confirm_->isVisible()) confirm_->raise();
    }

    const int centre = W / 2;
    // Ten keys across and three rows, plus one pixel: 751 by 196 with the default key size.
    const int kbW = settings_.gkeywidth * 10 + 1, kbH = settings_.gkeyheight * 3 + 1;
    // A vertically centred keyboard's top; without the summary the frame is
    // the whole screen and the keyboards stand in its middle.
    const int kbTop = withSummary ? (H - kbH) / 2 : (Hform - 3 * settings_.gkeyheight + 1) / 2;
    // The typed name and the instruction are stacked upwards from the keyboard's top. On a form
    // 1024 high without the summary, the keyboard starts at 415, the typed name at 328, the
    // instruction at 281 and the surname line at 229.
    const int typedTop = kbTop - 87;
    const int instructionTop = typedTop - 47;
    const int buttonTop = H - 200;

    // Page 1.
    welcome_[1]->setGeometry(0, H / 2 - 70, W, 140);
    welcome_[0]->setGeometry(0, H / 2 - 170, W, 60);
    welcome_[2]->setGeometry(0, H / 2 + 90, W, 60);

    for (Keyboard* kb : {keyboard2_, keyboard3_}) {
        // The keyboard gets its new size first, and its keys are then laid out in it.
        kb->setGeometry((W - kbW) / 2, kbTop, kbW, kbH);
        kb->layoutKeys();
    }
    for (int i = 0; i < 2; ++i) text1_[i]->setGeometry((W - kbW) / 2, typedTop, kbW, 60);
    // Must follow the new label geometry, because the letter size that fits depends on the width
    // of the box.
    fitTypedNames();
    // Page 5 is placed separately below, together with its line for the chosen day; pages 1 and 7
    // have no instruction label.
    for (int page : {2, 3, 4, 6}) instruction_[page - 1]->setGeometry(0, instructionTop, W, 44);
    // The "Surname: " line stands as high as the logo in the top right
    // corner: it keeps clear of it, centred, so that a long surname is
    // never hidden under the logo.
    int lineInset = 0;
    // Tests whether the 40-pixel-high line and the logo overlap vertically. On a 1024 by 768 form
    // without the summary the line runs from 101 to 141 and the default logo from 40 to 130 at x =
    // 764, so the inset is 1024 - 764 + 10 = 270 and the line is 484 wide.
    if (logo_ && logo_->y() < instructionTop - 52 + 40 && logo_->y() + logo_->height() > instructionTop - 52)
        lineInset = std::max(0, W - logo_->x() + 10);
    // The inset is taken from both sides, although the logo is on the right only, so that the text
    // stays centred on the form.
    surnameLine_->setGeometry(lineInset, instructionTop - 52, std::max(0, W - 2 * lineInset), 40);
    instruction_[4]->setGeometry(0, instructionTop, W, 44);
    daySelected_->setGeometry(0, instructionTop - 52, W, 44);

    // Next starts 250 pixels right of the centre, and the left-hand button ends 250 pixels left of
    // it. Back and Restart share that left place, so one page must not have both. A missing button
    // is skipped, as Next is on page 6.
    auto placeNextAndBack = [&](QWidget* page) {
        if (auto* next = page->findChild<QPushButton*>(QStringLiteral("btnNext"), Qt::FindDirectChildrenOnly))
            next->move(centre + 250, buttonTop);
        for (const char* name : {"btnBack", "btnRestart"})
            if (auto* b = page->findChild<QPushButton*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
                b->move(centre - 250 - b->width(), buttonTop);
    };
    placeNextAndBack(pages_[1]);
    placeNextAndBack(pages_[2]);
    placeNextAndBack(pages_[5]);

    // The grids are moved before the loop below, which reads their positions to put each Back
    // button 20 pixels under its grid's left edge.
    months_->move((W - months_->width()) / 2, kbTop);
    days_->move((W - days_->width()) / 2, kbTop);
    for (auto [page, grid] : {std::pair<int, QWidget*>{4, months_}, {5, days_}})
        if (auto* b = pages_[page - 1]->findChild<QPushButton*>(QStringLiteral("btnBack"), Qt::FindDirectChildrenOnly))
            b->move(grid->x(), grid->y() + grid->height() + 20);
    reason_->move((W - reason_->width()) / 2, kbTop);

    // Page 7.
    if (auto* r = pages_[6]->findChild<QPushButton*>(QStringLiteral("btnRestart"), Qt::FindDirectChildrenOnly))
        r->move(centre - r->width() / 2, H - 130);
    // The panel's lines span the form's width: they start below the logo
    // (a tall logo of the clinic's own still leaves room for the panel).
    const int panelTop = std::clamp(logo_ ? logo_->y() + logo_->height() + 10 : 110, 110, 200);
    // Ends 10 pixels above the Restart button, which stands at H - 130; on a very low form the
    // height becomes 0 rather than negative.
    heretosee_->setGeometry(40, panelTop, W - 80, std::max(0, H - 130 - panelTop - 10));
}

// Answers the full interval, not the time left, so handing it to restartIdleTimer begins a
// complete idle period. An idle timer that was not running answers 0, which leaves it stopped
// there.
int CheckinForm::stopIdleTimer() {
    int ms = idleTimer_->isActive() ? idleTimer_->interval() : 0;
    idleTimer_->stop();
    return ms;
}

void CheckinForm::restartIdleTimer(int intervalMs) {
    // A form can be finished between the stop and the restart; its timer must then stay stopped.
    if (intervalMs > 0 && !finished_) idleTimer_->start(intervalMs);
}

void CheckinForm::guarded(const char* procedure, const std::function<void()>& step) {
    // Events are dropped here, not queued. While the trap's message is open its event loop still
    // delivers ticks and touches, and running them would change the flow in the middle of an
    // error. A finished form takes no more steps.
    if (finished_ || handlingError_) return;
    auto onError = [this](const runtime::ErrorEvent& ev) {
        if (!hooks_.onError) return runtime::TrapAction::Reset;
        // The trap may show its message: the form's ticks and touches wait
        // until it has answered.
        handlingError_ = true;
        // Reset is the preset, so a hook that throws leads to a fresh form. The flag is cleared
        // after the catch, so it cannot stay set and block the form.
        runtime::TrapAction next = runtime::TrapAction::Reset;
        try {
            next = hooks_.onError(ev);
        } catch (...) {
        }
        handlingError_ = false;
        // The failed statement cannot be run again alone, and running the
        // whole handler again would start from where it had got to (a page
        // already changed): a retry starts the check-in afresh instead.
        return next == runtime::TrapAction::Retry ? runtime::TrapAction::Reset : next;
    };
    // Done also covers an error the trap chose to pass over; the form then carries on where it
    // stands.
    if (runEventStep(cx_, procedure, step, onError) == StepEnd::Done) return;
    // The form is silenced before the hook asks for a new one, so no tick or touch can reach the
    // old flow while the form waits to be destroyed.
    finish();
    try {
        if (hooks_.onReset) hooks_.onReset();
    } catch (...) {
        // The form is finished either way.
    }
}

void CheckinForm::finish() {
    // Nothing in the form clears this flag again: the way on from here is a new form.
    finished_ = true;
    idleTimer_->stop();
    page7Timer_->stop();
    if (summary_) summary_->timer()->stop();
}

// --- What the flow reports ---

void CheckinForm::pageShown(int page) {
    // Only the keys of the page being shown get an input object. The others are set to null, so a
    // page that was left keeps no link to its box.
    keyboard2_->setInputObject(page == kSurnamePage ? surnameBox_ : nullptr);
    keyboard3_->setInputObject(page == kFirstNamePage ? firstnameBox_ : nullptr);
    months_->setInputObject(page == kMonthPage ? hmonth_ : nullptr);
    days_->setInputObject(page == kDayPage ? hday_ : nullptr);
    reason_->setInputObject(page == kReasonPage ? hreason_ : nullptr);
    pageframe_->setCurrentIndex(page - 1);
}

// Copies one way, from the flow to the widgets; the flow holds the true text. The fitting comes
// last because it depends on the new texts.
void CheckinForm::textsChanged() {
    surnameBox_->setText(QString::fromStdString(flow_->surname()));
    firstnameBox_->setText(QString::fromStdString(flow_->firstname()));
    text1_[0]->setText(QString::fromStdString(flow_->surnameLabel()));
    text1_[1]->setText(QString::fromStdString(flow_->firstnameLabel()));
    surnameLine_->setText(QString::fromStdString(flow_->surnameLine()));
    daySelected_->setText(QString::fromStdString(flow_->daySelectedLine()));
    fitTypedNames();
}

void CheckinForm::fitTypedNames() {
    // A name as long as the boxes take (30 letters) shows whole in smaller
    // letters rather than cut at both ends of its centred box.
    for (QLabel* l : text1_)
        if (l) fitLabelText(l, kTypedNamePointSize, kTypedNameMargin);
    // Starts from the surname line's own designed size. Its box is narrower when it has to avoid
    // the logo, so it may shrink sooner than the typed names.
    if (surnameLine_) fitLabelText(surnameLine_, kSurnameLinePointSize, kTypedNameMargin);
}

void CheckinForm::idleTimerSet(int intervalMs) {
    // Starting a QTimer that is already running begins its interval again, so each such report
    // from the flow grants a full new idle period. Zero or less stops the timer.
    if (intervalMs > 0) idleTimer_->start(intervalMs);
    else idleTimer_->stop();
}

void CheckinForm::page7TimerSet(int intervalMs) {
    if (intervalMs > 0) page7Timer_->start(intervalMs);
    else page7Timer_->stop();
}

void CheckinForm::confirmationOpened(const ClientMatch& client) {
    confirm_->fill(client);
    // Sized again at each opening and raised last, so that it lies above the logo and the summary
    // strip and takes the touches meant for the pages.
    confirm_->setGeometry(0, 0, width(), height());
    confirm_->show();
    confirm_->raise();
}

// Hidden, not destroyed: the same form is filled again for the next client.
void CheckinForm::confirmationClosed() { confirm_->hide(); }

void CheckinForm::whoToSeeBuilt(const WhoToSee& display) { heretosee_->display(display); }

void CheckinForm::summaryRefreshWanted() { summary_->dosummary(); }

}  // namespace zor::checkin::qt
