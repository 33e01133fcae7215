// The web window and the browse window under the offscreen platform.
#include "foundation/qt/web_windows.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "foundation/qt/qt_app.h"

namespace zor {
namespace {

TEST(WebWindow, HandsOnlyWebAddressesToTheBrowser) {
    test::ensureQtApp();
    struct Case {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://help.zorvane.example/kb/article.php?helpid=12", true},
        {"http://clinic.example/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"zor4-sync-server.exe", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<QString> handed;
        // Takes the browser's place and records what it is handed, so the test launches nothing.
        qt::WebWindow w("website", c.address, false, 640, 480, [&](const QString& a) {
            handed.push_back(a);
            return true;
        });
        EXPECT_EQ(w.allowed(), c.opened);
        // The constructor already hands an allowed address over once, before a click.
        EXPECT_EQ(handed.size(), c.opened ? 1u : 0u);
        auto* open = w.findChild<QPushButton*>("open");
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->isEnabled(), c.opened);
        QTest::mouseClick(open, Qt::LeftButton);
        // The button hands it over again, making two. For a refused address it is disabled and the
        // click has no effect.
        EXPECT_EQ(handed.size(), c.opened ? 2u : 0u);
        auto* label = w.findChild<QLabel*>("address");
        EXPECT_EQ(label->text(), c.opened ? QString(c.address) : QString("This address cannot be opened."));
        if (c.opened) {
            EXPECT_EQ(handed[0], QString(c.address));
        }
        EXPECT_EQ(w.objectName(), "website");
    }
}

TEST(BrowseWindow, HasItsSizeInCellsAndAnswersCells) {
    test::ensureQtApp();
    WindowSpec spec;
    spec.name = "browsewin";
    spec.rows = 25;
    // A fractional width counts in full for the window's pixels, but cellAt reports 113 whole
    // columns.
    spec.columns = 113.6;
    spec.fontName = "Arial";
    spec.fontSize = 9;
    spec.whiteBackground = true;
    spec.title = " ";
    spec.resizable = spec.movable = spec.closable = spec.zoomable = true;
    qt::BrowseWindow w(spec);
    EXPECT_EQ(w.objectName(), "browsewin");
    EXPECT_EQ(w.windowTitle(), " ");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QSizeF cell = w.cellSize();
    ASSERT_GT(cell.width(), 0);
    // One pixel of tolerance covers rounding to whole pixels.
    EXPECT_NEAR(w.width(), 113.6 * cell.width(), 1.0);
    EXPECT_NEAR(w.height(), 25 * cell.height(), 1.0);

    // Aims at the middle of a cell to stay clear of rounding at its edges. Cells count from 0, so
    // 3.5 widths across is column 3 and 2.5 heights down is row 2.
    auto at = w.cellAt(QPoint(static_cast<int>(cell.width() * 3.5), static_cast<int>(cell.height() * 2.5)));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->row, 2);
    EXPECT_EQ(at->column, 3);
    EXPECT_EQ(at->rows, 25);
    EXPECT_EQ(at->columns, 113);
    // A point outside the window gives no cell rather than the nearest one.
    EXPECT_FALSE(w.cellAt(QPoint(-1, 5)));
}

}  // namespace
}  // namespace zor
