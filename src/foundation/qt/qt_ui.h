// The Qt Widgets user interface: message boxes, the progress window, the
// passing notice and shortcut menus for the library's `ui::Ui` seam.
//
// Boxes are QMessageBoxes with the buttons, icon and default button of the
// flag value; a time-out closes the box and answers ui::kTimedOut. The
// progress window is a small non-modal dialog titled "Please Wait" with one
// or two bars, repainted at once on every update. No exception leaves these
// calls: a failure inside Qt code answers as the default button would.
#pragma once

#include <QPointer>
#include <QWidget>

#include "foundation/ui.h"

class QLabel;
class QProgressBar;

namespace zor::qt {

class ProgressWindow;

class QtUi : public ui::Ui {
public:
    // `mainWindow` parents the boxes and centres the progress window; null
    // means the application's active window.
    explicit QtUi(QWidget* mainWindow = nullptr);
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    int messageBox(const std::string& text, const std::string& caption, int flags,
                   int timeoutMs) override;
    void progressOpen(int bars) override;
    int progressBars() const override;
    void progressCaption(int line, const std::string& text) override;
    void progressBar(int bar, double percent, const std::string& label) override;
    void progressClose() override;
    void notice(const std::string& text) override;
    void clearNotice() override;
    int popupMenu(const std::vector<ui::MenuItem>& items) override;
    // Turns a local event loop without user input until `work` has finished.
    void waitFor(const std::function<void()>& work) override;

    // The open progress window and the notice, for inspection; null when
    // not shown. Their children are named "caption1", "percent1", "bar1",
    // "caption2", "percent2", "bar2".
    QWidget* progressWindow() const;
    QLabel* noticeLabel() const;

private:
    QWidget* anchor() const;

    QPointer<QWidget> mainWindow_;
    QPointer<ProgressWindow> progress_;
    QPointer<QLabel> notice_;
};

// Box text as Qt shows it: CR LF and lone CR become line feeds.
QString boxText(const std::string& text);

}  // namespace zor::qt
