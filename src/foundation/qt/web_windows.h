// The Qt windows of the interface utilities: the web window that stands for
// the clinic program's forms `website` and `webbrowser`, and the browse
// window `browsewin` made from its WindowSpec.
//
// The web window shows the address it was given and hands the page to the
// desktop's web browser (QDesktopServices, or an opener the caller passes);
// it opens only http and https addresses (webAddressAllowed) and shows a
// refusal for any other, so a file or a program's scheme is never opened.
//
// The browse window has its size in character cells of its font,
// its title, background and title-bar buttons, and is centred on the
// screen; cellAt turns a point inside it into the cell position that
// browsemouse reads.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "foundation/host.h"

class QLabel;
class QPushButton;

namespace zor::qt {

// Opens an address in the desktop's browser; answers whether it was handed over.
using UrlOpener = std::function<bool(const QString& address)>;
// The opener of the desktop: QDesktopServices::openUrl.
UrlOpener desktopOpener();

class WebWindow : public QWidget {
public:
    // `name` is the form's name ("website", "webbrowser"), also the
    // window's object name. With `maximised` the window shows maximised,
    // otherwise `width` by `height` pixels when both are above 0. An
    // allowed address is handed to `opener` at once.
    WebWindow(const std::string& name, const std::string& address, bool maximised = false, int width = 0,
              int height = 0, UrlOpener opener = desktopOpener(), QWidget* parent = nullptr);

    const std::string& address() const { return address_; }
    bool allowed() const { return allowed_; }
    // Hands the page to the browser again (the "open" button); false for a
    // refused address.
    bool openPage();

private:
    std::string address_;
    bool allowed_ = false;
    UrlOpener opener_;
    QLabel* label_ = nullptr;
    QPushButton* open_ = nullptr;
};

class BrowseWindow : public QWidget {
public:
    explicit BrowseWindow(const WindowSpec& spec, QWidget* parent = nullptr);

    const WindowSpec& spec() const { return spec_; }
    // The cell of a point in the window's own coordinates; nullopt outside it.
    std::optional<CellPosition> cellAt(const QPoint& point) const;
    // One character cell, in pixels.
    QSizeF cellSize() const;

private:
    WindowSpec spec_;
};

}  // namespace zor::qt
