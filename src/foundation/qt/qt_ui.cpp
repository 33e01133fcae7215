// The Qt Widgets user interface (see qt_ui.h).
#include "foundation/qt/qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QFontMetrics>
#include <QEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <exception>
#include <thread>
#include <map>

namespace zor::qt {

namespace {

// Lets the pending paint events through without taking user input, so a
// long operation's window shows its state while the caller keeps running.
void flush() {
    // The input events are held back, not dropped: a click made meanwhile is delivered once events
    // are processed without this flag.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Reads the bytes as UTF-8 and passes the length, so a null byte inside the text does not cut it
// short.
QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QMessageBox::StandardButton standardButton(int answer) {
    switch (answer) {
    case ui::kOk: return QMessageBox::Ok;
    case ui::kCancel: return QMessageBox::Cancel;
    case ui::kAbort: return QMessageBox::Abort;
    case ui::kRetry: return QMessageBox::Retry;
    case ui::kIgnore: return QMessageBox::Ignore;
    case ui::kYes: return QMessageBox::Yes;
    case ui::kNo: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon boxIcon(int flags) {
    // The flags also carry the button set and the default button, so the icon bits are masked out
    // before the comparison.
    switch (flags & ui::kIconMask) {
    case ui::kIconStop: return QMessageBox::Critical;
    case ui::kIconQuestion: return QMessageBox::Question;
    case ui::kIconExclamation: return QMessageBox::Warning;
    case ui::kIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A message box that, when `dismissable` is false (Yes No; Abort Retry
// Ignore: several buttons and none of them Cancel), ignores Escape and the
// close box, so the user must choose a button.
class Box : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool dismissable = true;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!dismissable && e->matches(QKeySequence::Cancel)) {
            // Accepting the key without calling the base class ends its handling here: the box
            // does not close and the key does not travel on to the parent.
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!dismissable) {
            // An ignored close event leaves the box open.
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }
};

// Colours of the progress window.
const QColor kPaleBlue(234, 244, 255);
const QColor kGreyBlue(166, 186, 208);

}  // namespace

// The progress window, laid out in character cells of its font (Arial 8
// point bold): 100 columns wide, 3 rows high without a bar, 4.25 with one,
// 8 with two.
class ProgressWindow : public QDialog {
public:
    // The number of bars is settled here for the window's whole life, since size and child widgets
    // follow from it. These window flags leave a title bar without a close button, so the caller
    // decides when the window goes.
    ProgressWindow(QWidget* parent, int bars) : QDialog(parent), bars_(bars) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        // Showing the window leaves the keyboard focus where the user has it.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("Please Wait"));
        setModal(false);

        QFont font(QStringLiteral("Arial"));
        font.setPointSize(8);
        font.setBold(true);
        setFont(font);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kPaleBlue);
        pal.setColor(QPalette::WindowText, Qt::black);
        setPalette(pal);
        setAutoFillBackground(true);

        // The metrics must be taken before anything is sized or placed, because cells() multiplies
        // by them. Earlier calls would use the starting values of cw_ and rh_.
        const QFontMetricsF fm(font);
        cw_ = fm.averageCharWidth();
        rh_ = fm.height();
        const double rows = bars == 0 ? 3.0 : (bars >= 2 ? 8.0 : 4.25);
        setFixedSize(cells(100), cells(rows, true));

        caption_[0] = label("caption1", 0.6, 3, 96);
        if (bars >= 1) {
            percent_[0] = label("percent1", 1.0, 92, 6);
            bar_[0] = bar("bar1", 2.1, 3.5);
        }
        if (bars >= 2) {
            caption_[1] = label("caption2", 4.4, 3, 96);
            percent_[1] = label("percent2", 4.75, 92, 6);
            bar_[1] = bar("bar2", 5.9, 7.3);
        }
    }

    int bars() const { return bars_; }

    void setCaption(int line, const QString& text) {
        // A part that was not built is a null pointer, and text for it is dropped without an
        // error.
        if (line >= 1 && line <= 2 && caption_[line - 1] != nullptr) caption_[line - 1]->setText(text);
    }

    void setBar(int n, double percent, const QString& text) {
        if (n < 1 || n > 2 || bar_[n - 1] == nullptr) return;
        // The bar counts in hundredths of a percent, so 45.7 sets 4570 of 10000 and small steps
        // still move it.
        bar_[n - 1]->setValue(static_cast<int>(std::lround(percent * 100)));
        percent_[n - 1]->setText(text);
    }

private:
    // Converts columns, or rows when `vertical` is set, to whole pixels. With a row height of 14,
    // 4.25 rows are 59.5 and become 60.
    int cells(double n, bool vertical = false) const {
        return static_cast<int>(std::lround(n * (vertical ? rh_ : cw_)));
    }

    QLabel* label(const char* name, double row, double col, double width) {
        // The window is the parent and deletes the label with itself; the same holds for the bars.
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        // Plain text shows a caption containing "<" or a tag as written.
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(cells(col), cells(row, true), cells(width), cells(1, true));
        return l;
    }

    QProgressBar* bar(const char* name, double top, double bottom) {
        auto* b = new QProgressBar(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setRange(0, 10000);
        b->setValue(0);
        b->setTextVisible(false);
        b->setStyleSheet(QStringLiteral(
            "QProgressBar { border: 1px solid grey; background: white; }"
            "QProgressBar::chunk { background: rgb(%1, %2, %3); }")
                             .arg(kGreyBlue.red()).arg(kGreyBlue.green()).arg(kGreyBlue.blue()));
        b->setGeometry(cells(2), cells(top, true), cells(96), cells(bottom - top, true));
        return b;
    }

    int bars_;
    double cw_ = 7, rh_ = 14;
    QLabel* caption_[2] = {nullptr, nullptr};
    QLabel* percent_[2] = {nullptr, nullptr};
    QProgressBar* bar_[2] = {nullptr, nullptr};
};

// Turns each kind of line end into "\n" for Qt. The pair "\r\n" must go first, or it would become
// two line breaks. The "\r\r" in mexit's mail question becomes two, which leaves a blank line.
QString boxText(const std::string& text) {
    QString s = qs(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QtUi::QtUi(QWidget* mainWindow) : mainWindow_(mainWindow) {}

// The notice has no parent widget that would delete it, so it must be deleted here. Deleting a
// null pointer does nothing, so neither window needs to have been opened.
QtUi::~QtUi() {
    delete progress_.data();
    delete notice_.data();
}

// May answer null when there is no main window and no active one. Callers then place their windows
// by the primary screen or open them without a parent.
QWidget* QtUi::anchor() const {
    if (mainWindow_) return mainWindow_.data();
    return QApplication::activeWindow();
}

// Builds the box from the flags, waits in its own event loop and translates the button clicked
// back into an answer code. An exception is not passed on: it ends as the default button's answer,
// the same as with no interface.
int QtUi::messageBox(const std::string& text, const std::string& caption, int flags,
                     int timeoutMs) {
    try {
        Box box(anchor());
        box.setWindowTitle(qs(caption));
        box.setTextFormat(Qt::PlainText);
        box.setText(boxText(text));
        box.setIcon(boxIcon(flags));

        // Qt reports the button that was clicked, not a code, so each button is remembered with
        // its answer.
        std::map<QAbstractButton*, int> answerOf;
        const int defaultCode = ui::defaultAnswer(flags);
        const int escapeCode = ui::escapeAnswer(flags);
        for (int answer : ui::buttonAnswers(flags)) {
            QPushButton* b = box.addButton(standardButton(answer));
            answerOf[b] = answer;
            if (answer == defaultCode) box.setDefaultButton(b);
            if (answer == escapeCode) box.setEscapeButton(b);
        }
        // An escape code of 0 means that no button stands for Escape. The close button is then
        // removed as well, before the box is shown, since changing window flags hides a visible
        // window.
        box.dismissable = escapeCode != 0;
        if (!box.dismissable) box.setWindowFlag(Qt::WindowCloseButtonHint, false);

        bool timedOut = false;
        QTimer timer;
        timer.setSingleShot(true);
        // done(0) closes the box without a click. The flag is what tells this ending from Escape,
        // so it is set first and tested before the buttons.
        QObject::connect(&timer, &QTimer::timeout, &box, [&box, &timedOut] {
            timedOut = true;
            box.done(0);
        });
        // With 0 the timer never starts and the box waits for the user.
        if (timeoutMs > 0) timer.start(timeoutMs);
        box.exec();
        timer.stop();

        if (timedOut) return ui::kTimedOut;
        const auto it = answerOf.find(box.clickedButton());
        if (it != answerOf.end()) return it->second;
        // Reached when the box closed without one of its own buttons: the escape answer if there
        // is one, otherwise the default.
        return escapeCode != 0 ? escapeCode : defaultCode;
    } catch (...) {
        return ui::defaultAnswer(flags);
    }
}

void QtUi::progressOpen(int bars) {
    try {
        // An open window is kept, and `bars` then has no effect; it counts only for a new one,
        // limited to 0 to 2.
        if (!progress_) {
            auto* w = new ProgressWindow(anchor(), bars < 0 ? 0 : (bars > 2 ? 2 : bars));
            QRect area;
            if (QWidget* a = anchor()) {
                area = a->frameGeometry();
            } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
                area = screen->availableGeometry();
            }
            // Centres the window by subtracting its own centre. For an area centred on (500, 400)
            // and a window of 600 by 60, whose centre is (299, 29), the corner goes to (201, 371).
            if (area.isValid()) w->move(area.center() - w->rect().center());
            progress_ = w;
        }
        progress_->show();
        progress_->raise();
        // The caller goes straight on with its work and may not return to the event loop for long,
        // so the window is painted now. The other progress and notice calls flush for the same
        // reason.
        flush();
    } catch (...) {
    }
}

int QtUi::progressBars() const {
    // -1 for no window differs from 0 for a window without bars. updPERC opens a window only on
    // the negative value.
    return progress_ ? progress_->bars() : -1;
}

void QtUi::progressCaption(int line, const std::string& text) {
    try {
        if (!progress_) return;
        progress_->setCaption(line, qs(text));
        flush();
    } catch (...) {
    }
}

void QtUi::progressBar(int bar, double percent, const std::string& label) {
    try {
        if (!progress_) return;
        progress_->setBar(bar, percent, qs(label));
        flush();
    } catch (...) {
    }
}

void QtUi::progressClose() {
    try {
        delete progress_.data();
        flush();
    } catch (...) {
    }
}

QWidget* QtUi::progressWindow() const {
    return progress_.data();
}

void QtUi::notice(const std::string& text) {
    try {
        // One label serves all notices: clearNotice only hides it, and the next call fills and
        // shows it again.
        if (!notice_) {
            auto* l = new QLabel(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                              Qt::WindowStaysOnTopHint |
                                              Qt::WindowDoesNotAcceptFocus);
            l->setAttribute(Qt::WA_ShowWithoutActivating);
            l->setTextFormat(Qt::PlainText);
            l->setFrameStyle(QFrame::Panel | QFrame::Raised);
            l->setMargin(8);
            notice_ = l;
        }
        notice_->setText(boxText(text));
        // The size must follow the new text before the label is placed, because its position is
        // reckoned from its width. With a right edge of 1919 and a width of 200 it starts at 1703.
        notice_->adjustSize();
        // Near the top right of the main window (or screen), as the
        // platform's passing notices stand.
        QRect area;
        if (QWidget* a = anchor()) area = a->frameGeometry();
        else if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
        if (area.isValid())
            notice_->move(area.right() - notice_->width() - 16, area.top() + 16);
        notice_->show();
        notice_->raise();
        flush();
    } catch (...) {
    }
}

void QtUi::clearNotice() {
    try {
        if (notice_) notice_->hide();
        flush();
    } catch (...) {
    }
}

QLabel* QtUi::noticeLabel() const {
    // A hidden label counts as no notice.
    return notice_ && notice_->isVisible() ? notice_.data() : nullptr;
}

namespace {

// Moves a submenu, once shown, to its screen column: `column` character
// cells of the window's font right of the window's left edge.
class ColumnPlacer : public QObject {
public:
    // The menu is the parent, so the filter lives exactly as long as the submenu it watches.
    ColumnPlacer(QMenu* menu, int column, QWidget* window) : QObject(menu), column_(column), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* m = static_cast<QMenu*>(watched);
            const QFontMetrics fm(window_ ? window_->font() : m->font());
            const int left = window_ ? window_->mapToGlobal(QPoint(0, 0)).x() : 0;
            // Only the horizontal position changes; the row chosen by Qt stays. A left edge of
            // 100, column 10 and a character width of 7 give 170.
            m->move(left + column_ * fm.averageCharWidth(), m->y());
        }
        // The event is only observed: false lets the menu handle it as usual.
        return false;
    }

private:
    int column_;
    QWidget* window_;
};

// Adds the items in order and calls itself for each submenu. A separator wins over the item's
// other values, and an item with a submenu stores no id, so only the end items can be picked.
void fillMenu(QMenu& menu, const std::vector<ui::MenuItem>& items) {
    for (const ui::MenuItem& item : items) {
        QString caption = qs(item.caption);
        // "A & B" becomes "A && B", which Qt displays as "A & B".
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // no mnemonics from data
        if (item.separator) {
            menu.addSeparator();
        } else if (!item.submenu.empty()) {
            QMenu* sub = menu.addMenu(caption);
            sub->setEnabled(item.enabled);
            if (item.column >= 0) sub->installEventFilter(new ColumnPlacer(sub, item.column, menu.parentWidget()));
            fillMenu(*sub, item.submenu);
        } else {
            QAction* a = menu.addAction(caption);
            // popupMenu reads the id back from here once the user has chosen.
            a->setData(item.id);
            a->setEnabled(item.enabled);
        }
    }
}

}  // namespace

int QtUi::popupMenu(const std::vector<ui::MenuItem>& items) {
    try {
        QMenu menu(anchor());
        menu.setObjectName(QStringLiteral("popupMenu"));
        fillMenu(menu, items);
        QAction* chosen = menu.exec(QCursor::pos());
        // Dismissing the menu gives no action, and an action without stored data has no id; both
        // answer -1.
        if (chosen == nullptr || !chosen->data().isValid()) return -1;
        return chosen->data().toInt();
    } catch (...) {
        return -1;
    }
}

// Runs `work` on a second thread while this one keeps its windows painted, and returns only when
// the work has ended. User input stays held back, so the user cannot start anything else
// meanwhile. `work` must not touch widgets, which belong to the main thread in Qt.
void QtUi::waitFor(const std::function<void()>& work) {
    QEventLoop loop;
    std::atomic<bool> done{false};
    // Needs no lock: the worker writes it before it ends, and this thread reads it only after the
    // join.
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Set before the quit is posted, so the loop that this quit ends finds the flag true. If
        // the loop ends for another reason, the flag is still false and the loop is started again.
        done.store(true);
        // Queued: delivered by the loop below once it turns, even when the
        // work ended before the loop started.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    while (!done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker uses `loop` and `done` up to its last statement, so it must have ended before
    // they are destroyed.
    worker.join();
    // The quit posted last may still be pending: let it go before the loop object does.
    QCoreApplication::removePostedEvents(&loop);
    // A failure of the work reaches the caller on its own thread, after thread and loop have been
    // wound up.
    if (error) std::rethrow_exception(error);
}

}  // namespace zor::qt
