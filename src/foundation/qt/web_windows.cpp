// The web window and the browse window (see web_windows.h).
#include "foundation/qt/web_windows.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "foundation/interface_utils.h"

namespace zor::qt {

// Builds two top-level widgets. The web window judges its address once, in the constructor, and
// keeps the verdict in allowed_; the first hand-over and each press of the button go through
// openPage, which tests that flag before calling the opener. The browse window takes its pixel
// size from the metrics of its font, and cellAt divides by the same cell size, so layout and hit
// testing agree. The font must therefore be set before the size is worked out.
UrlOpener desktopOpener() {
    return [](const QString& address) { return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)); };
}

WebWindow::WebWindow(const std::string& name, const std::string& address, bool maximised, int width, int height,
                     UrlOpener opener, QWidget* parent)
    : QWidget(parent, Qt::Window), address_(address), opener_(std::move(opener)) {
    setObjectName(QString::fromStdString(name));
    setWindowTitle(QString::fromStdString(name));
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    allowed_ = webAddressAllowed(address) && url.isValid() &&
               (url.scheme().compare("http", Qt::CaseInsensitive) == 0 ||
                url.scheme().compare("https", Qt::CaseInsensitive) == 0) &&
               !url.host().isEmpty();

    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName("address");
    // Plain text keeps QLabel from detecting markup, so an address holding tags is shown
    // literally.
    label_->setTextFormat(Qt::PlainText);
    label_->setText(allowed_ ? QString::fromStdString(address) : QStringLiteral("This address cannot be opened."));
    layout->addWidget(label_);
    open_ = new QPushButton(QStringLiteral("Open"), this);
    open_->setObjectName("open");
    open_->setEnabled(allowed_);
    layout->addWidget(open_);
    connect(open_, &QPushButton::clicked, this, [this] { openPage(); });

    if (maximised)
        setWindowState(Qt::WindowMaximized);
    else if (width > 0 && height > 0)
        resize(width, height);
    if (allowed_) openPage();
}

bool WebWindow::openPage() {
    // Calling an empty std::function would throw, so a missing opener counts as a refusal.
    if (!allowed_ || !opener_) return false;
    return opener_(QString::fromStdString(address_));
}

BrowseWindow::BrowseWindow(const WindowSpec& spec, QWidget* parent) : QWidget(parent, Qt::Window), spec_(spec) {
    setObjectName(QString::fromStdString(spec.name));
    setWindowTitle(QString::fromStdString(spec.title));
    QFont font(QString::fromStdString(spec.fontName));
    font.setPointSizeF(spec.fontSize > 0 ? spec.fontSize : 9);
    setFont(font);
    if (spec.whiteBackground) {
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setAutoFillBackground(true);
    }
    // CustomizeWindowHint turns off the default title-bar hints, so a button appears only when its
    // flag is added below.
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (spec.closable) flags |= Qt::WindowCloseButtonHint;
    if (spec.zoomable) flags |= Qt::WindowMaximizeButtonHint;
    if (spec.minimisable) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);

    const QSizeF cell = cellSize();
    // Rounding up keeps the last column and row whole: 33 columns of 7.3 pixels make 240.9, so the
    // window is 241 wide.
    const QSize size(static_cast<int>(std::ceil(spec.columns * cell.width())),
                     static_cast<int>(std::ceil(spec.rows * cell.height())));
    if (spec.resizable) {
        resize(size);
    } else {
        setFixedSize(size);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

QSizeF BrowseWindow::cellSize() const {
    QFontMetricsF m(font());
    return QSizeF(m.averageCharWidth(), m.lineSpacing());
}

std::optional<CellPosition> BrowseWindow::cellAt(const QPoint& point) const {
    // Points outside are turned away first, so the coordinates below are not negative and the
    // casts round down. Rows and columns count from 0: y 35 with cells 15 high is row 2.
    if (!rect().contains(point)) return std::nullopt;
    const QSizeF cell = cellSize();
    if (!(cell.width() > 0 && cell.height() > 0)) return std::nullopt;
    CellPosition at;
    at.row = static_cast<int>(point.y() / cell.height());
    at.column = static_cast<int>(point.x() / cell.width());
    at.rows = static_cast<int>(spec_.rows);
    at.columns = static_cast<int>(spec_.columns);
    return at;
}

}  // namespace zor::qt
