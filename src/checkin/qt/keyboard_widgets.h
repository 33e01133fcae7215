// The on-screen keyboard's widgets: the touch key `KeyButton`, the key
// containers (the QWERTY `Keyboard`, the `MonthsPicker`, `DaysPicker`,
// `ReasonPicker` and the digit pad `NumbersPad`) and the two labels of the
// who-to-see panel, `AnyLabel` and `OrLabel`.
//
// A key does nothing itself: touching it tells its container, and the
// container passes the touch on (its `keyTouched` signal) only while it has
// an input object, the control its keys act on, which the check-in form
// gives it when the key's page becomes active. Keys are named after their
// letter or caption (see each container).
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <vector>

#include "checkin/keyboard.h"

namespace zor::checkin::qt {

class KeyButton : public QPushButton {
    Q_OBJECT
public:
    // `value` is what the key types or records (for a character key, its
    // caption); the button shows `caption`.
    KeyButton(const QString& objectName, const QString& caption, KeyKind kind, QWidget* parent = nullptr,
              const QString& value = {});
    KeyKind kind() const { return kind_; }
    const QString& value() const { return value_; }

private:
    KeyKind kind_;
    QString value_;
};

// A borderless container of keys with its input object.
class KeyContainer : public QWidget {
    Q_OBJECT
public:
    explicit KeyContainer(QWidget* parent = nullptr);
    // The control the keys act on; null (the start) makes every key inert.
    void setInputObject(QObject* input) { input_ = input; }
    QObject* inputObject() const { return input_; }
    const std::vector<KeyButton*>& keys() const { return keys_; }
    KeyButton* key(const QString& objectName) const;

signals:
    // A key was touched while the container had an input object.
    void keyTouched(zor::checkin::qt::KeyButton* key);

protected:
    KeyButton* addKey(const KeyDef& def, const QString& objectName, const QString& caption);
    // Lays the keys out in a grid of `columns` from the top left, each
    // `keyWidth` x `keyHeight` with `gap` pixels between.
    void layGrid(int columns, int keyWidth, int keyHeight, int gap);

private:
    QObject* input_ = nullptr;
    std::vector<KeyButton*> keys_;
};

// The QWERTY keyboard: keys named "key_Q".."key_M", "key_hyphen",
// "key_apostrophe" and "key_Back" (their member names Key1..Key27,
// Keybutton1 and Keybutton2 in the property "member"), laid out again on
// every resize (keyboardLayout).
class Keyboard : public KeyContainer {
    Q_OBJECT
public:
    explicit Keyboard(QWidget* parent = nullptr);
    // Lays the keys out for the current size (a hidden keyboard gets its
    // resize event only when shown).
    void layoutKeys();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// Twelve month keys, named "month_JAN".."month_DEC", in 3 rows of 4.
class MonthsPicker : public KeyContainer {
    Q_OBJECT
public:
    MonthsPicker(int keyWidth, int keyHeight, QWidget* parent = nullptr);
};

// 31 day keys "day_1".."day_31", in rows of 8.
class DaysPicker : public KeyContainer {
    Q_OBJECT
public:
    DaysPicker(int keyWidth, int keyHeight, QWidget* parent = nullptr);
};

// The two reason keys, "btnYes" (Assessment, captioned "Yes") and "btnNo"
// (Routine, captioned "No"), side by side.
class ReasonPicker : public KeyContainer {
    Q_OBJECT
public:
    ReasonPicker(int keyWidth, int keyHeight, QWidget* parent = nullptr);
};

// The digit pad "num_1".."num_0" and "num_Back" (no form uses it).
class NumbersPad : public KeyContainer {
    Q_OBJECT
public:
    NumbersPad(int keyWidth, int keyHeight, QWidget* parent = nullptr);
};

// A text line of the who-to-see panel ("any" until set).
class AnyLabel : public QLabel {
    Q_OBJECT
public:
    explicit AnyLabel(QWidget* parent = nullptr, const QString& text = QStringLiteral("any"));
};

// The "or" between two practitioner buttons, 40 pixels wide.
class OrLabel : public QLabel {
    Q_OBJECT
public:
    explicit OrLabel(QWidget* parent = nullptr);
};

// The three-letter capitals of a month name: "January" gives "JAN".
QString monthKeyName(const QString& month);

}  // namespace zor::checkin::qt
