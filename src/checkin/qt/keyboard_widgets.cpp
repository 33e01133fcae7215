// The on-screen keyboard's widgets.
#include "checkin/qt/keyboard_widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>

namespace zor::checkin::qt {

// Builds the touch keys and the containers that arrange them. Each picker's constructor walks a
// key table, makes a button per entry through addKey and then fixes its own size with layGrid,
// while Keyboard takes its key positions from keyboardLayout whenever it is resized. A click looks
// up the key's parent at that moment and makes that container emit keyTouched, provided it has an
// input object. A key given no value uses its caption as the value.
KeyButton::KeyButton(const QString& objectName, const QString& caption, KeyKind kind, QWidget* parent,
                     const QString& value)
    : QPushButton(caption, parent), kind_(kind), value_(value.isEmpty() ? caption : value) {
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    setProperty("keybutton", true);
    connect(this, &QPushButton::clicked, this, [this] {
        if (auto* c = qobject_cast<KeyContainer*>(parentWidget())) {
            if (c->inputObject()) emit c->keyTouched(this);
        }
    });
}

KeyContainer::KeyContainer(QWidget* parent) : QWidget(parent) {}

// Searches in creation order and answers null for an unknown name, so callers must check the
// result.
KeyButton* KeyContainer::key(const QString& objectName) const {
    for (KeyButton* k : keys_)
        if (k->objectName() == objectName) return k;
    return nullptr;
}

KeyButton* KeyContainer::addKey(const KeyDef& def, const QString& objectName, const QString& caption) {
    // The container becomes the Qt parent: it deletes the key, and the click handler finds it
    // through parentWidget(). The value comes from the table's caption, so the text shown can
    // differ from what is recorded.
    auto* k = new KeyButton(objectName, caption, def.kind, this, QString::fromStdString(def.caption));
    keys_.push_back(k);
    return k;
}

void KeyContainer::layGrid(int columns, int keyWidth, int keyHeight, int gap) {
    int i = 0;
    for (KeyButton* k : keys_) {
        // Keys fill row by row in the order they were added: with 4 columns, index 5 lands in row
        // 1, column 1. `columns` must not be zero.
        int row = i / columns, col = i % columns;
        k->setGeometry(col * (keyWidth + gap), row * (keyHeight + gap), keyWidth, keyHeight);
        ++i;
    }
    // Rounds up so that a partly filled last row counts: 31 keys in 8 columns give (31 + 7) / 8 =
    // 4 rows.
    int rows = (static_cast<int>(keys_.size()) + columns - 1) / columns;
    int cols = std::min(columns, static_cast<int>(keys_.size()));
    setFixedSize(cols * keyWidth + (cols - 1) * gap, rows * keyHeight + (rows - 1) * gap);
}

namespace {

// The Back key's left arrow.
QIcon leftArrow() {
    QPixmap pm(28, 20);
    // A new pixmap's contents are undefined, so it is cleared before the arrow is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPainterPath path;
    path.moveTo(0, 10);
    path.lineTo(11, 0);
    path.lineTo(11, 6);
    path.lineTo(28, 6);
    path.lineTo(28, 14);
    path.lineTo(11, 14);
    path.lineTo(11, 20);
    path.closeSubpath();
    p.drawPath(path);
    return QIcon(pm);
}

}  // namespace

Keyboard::Keyboard(QWidget* parent) : KeyContainer(parent) {
    for (const KeyDef& d : keyboardKeys()) {
        KeyButton* k = addKey(d, QString::fromStdString(keyObjectName(d)), QString::fromStdString(d.caption));
        // layoutKeys finds each button by this property, so it must match the names keyboardLayout
        // returns; a key without a match keeps its old geometry.
        k->setProperty("member", QString::fromStdString(d.name));
        if (d.kind == KeyKind::Back) {
            k->setIcon(leftArrow());
            k->setIconSize(QSize(28, 20));
            k->setProperty("backkey", true);
        }
    }
}

void Keyboard::resizeEvent(QResizeEvent* e) {
    KeyContainer::resizeEvent(e);
    layoutKeys();
}

void Keyboard::layoutKeys() {
    const auto places = keyboardLayout(width(), height());
    for (const KeyPlace& p : places) {
        const QString member = QString::fromStdString(p.name);
        for (KeyButton* k : keys())
            if (k->property("member").toString() == member) k->setGeometry(p.left, p.top, p.width, p.height);
    }
}

QString monthKeyName(const QString& month) { return month.left(3).toUpper(); }

MonthsPicker::MonthsPicker(int keyWidth, int keyHeight, QWidget* parent) : KeyContainer(parent) {
    for (const KeyDef& d : monthKeys()) {
        QString caption = QString::fromStdString(d.caption);
        addKey(d, QStringLiteral("month_") + monthKeyName(caption), caption);
    }
    // Must follow the loop, since layGrid places and measures only the keys already added.
    layGrid(4, keyWidth, keyHeight, 10);
}

DaysPicker::DaysPicker(int keyWidth, int keyHeight, QWidget* parent) : KeyContainer(parent) {
    for (const KeyDef& d : dayKeys())
        addKey(d, QStringLiteral("day_") + QString::fromStdString(d.caption), QString::fromStdString(d.caption));
    layGrid(8, keyWidth, keyHeight, 8);
}

ReasonPicker::ReasonPicker(int keyWidth, int keyHeight, QWidget* parent) : KeyContainer(parent) {
    const auto& keys = reasonKeys();
    // Paired by position: the table's first entry supplies the value behind "Yes", the second the
    // one behind "No", so reordering the table would swap the recorded reasons.
    addKey(keys[0], QStringLiteral("btnYes"), QStringLiteral("Yes"));
    addKey(keys[1], QStringLiteral("btnNo"), QStringLiteral("No"));
    layGrid(2, keyWidth, keyHeight, 60);
}

NumbersPad::NumbersPad(int keyWidth, int keyHeight, QWidget* parent) : KeyContainer(parent) {
    for (const KeyDef& d : numberKeys())
        addKey(d, QStringLiteral("num_") + QString::fromStdString(d.name), QString::fromStdString(d.caption));
    layGrid(3, keyWidth, keyHeight, 4);
}

AnyLabel::AnyLabel(QWidget* parent, const QString& text) : QLabel(text, parent) {}

OrLabel::OrLabel(QWidget* parent) : QLabel(QStringLiteral("or"), parent) {
    setObjectName(QStringLiteral("or"));
    setFixedWidth(40);
    setAlignment(Qt::AlignCenter);
}

}  // namespace zor::checkin::qt
