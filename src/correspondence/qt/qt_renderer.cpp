/*
 * Paints a sheet of text boxes into a PDF file, with positions turned from millimetres into the
 * writer's dots. Boxes are painted in order, straight into their rectangles, except that the first
 * box of a flowing layout goes through a text document cut into pages of the box's height.
 * Failures, standard exceptions among them, come back as a Status.
 */
#include "correspondence/qt/qt_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace zor::qt {

namespace {

QString lines(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The pair has to go first: replacing single returns first would turn "a\r\nb" into two line
    // breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

}  // namespace

Status QtLayoutRenderer::renderPdf(const Sheet& sheet, const std::string& pdfPath) {
    try {
        const Layout& l = sheet.layout;
        QPdfWriter writer(QString::fromStdString(pdfPath));
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("ZOR"));
        QPageLayout page(QPageSize(QSizeF(l.widthMm, l.heightMm), QPageSize::Millimeter), QPageLayout::Portrait,
                         QMarginsF(l.left, l.top, l.right, l.bottom), QPageLayout::Millimeter);
        if (!writer.setPageLayout(page)) return Status::failure("The page layout cannot be set");
        // At 300 dots per inch a millimetre is about 11.8 dots, so a box at 20 mm starts near dot
        // 236.
        const double dotsPerMm = writer.resolution() / 25.4;
        auto rect = [&](const LayoutBox& b) {
            return QRectF(b.x * dotsPerMm, b.y * dotsPerMm, b.width * dotsPerMm, b.height * dotsPerMm);
        };
        // Declared after the writer so that it is destroyed first on early returns; a painter must
        // not outlive its device.
        QPainter painter;
        if (!painter.begin(&writer)) return Status::failure("The PDF " + pdfPath + " cannot be written");
        bool firstPage = true;
        for (const auto& boxes : sheet.pages) {
            // The writer opens with a page ready, so only later sheet pages ask for a new one.
            if (!firstPage) writer.newPage();
            firstPage = false;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const FilledBox& fb = boxes[i];
                QFont font(QString::fromStdString(l.fontFamily));
                font.setPointSizeF(fb.box.points > 0 ? fb.box.points : l.fontPoints);
                font.setBold(fb.box.bold);
                QRectF r = rect(fb.box);
                if (l.flow && i == 0) {
                    // The text runs on over pages of the box's height.
                    QTextDocument doc;
                    doc.setDefaultFont(font);
                    // Makes the text measure at the writer's resolution; otherwise line breaks and
                    // sizes would follow the screen's.
                    doc.documentLayout()->setPaintDevice(&writer);
                    doc.setDocumentMargin(0);
                    doc.setPlainText(lines(fb.text));
                    doc.setPageSize(r.size());
                    for (int p = 0; p < doc.pageCount(); ++p) {
                        if (p > 0) writer.newPage();
                        painter.save();
                        painter.translate(r.topLeft());
                        // Moves slice p up into the box. With a height of 3000 dots, the second
                        // page shows dots 3000 to 6000 of the text at the box's own place.
                        painter.translate(0, -p * r.height());
                        doc.drawContents(&painter, QRectF(0, p * r.height(), r.width(), r.height()));
                        painter.restore();
                    }
                    // Later boxes of this sheet page are painted on the page where the flowing
                    // text ended.
                    continue;
                }
                painter.setFont(font);
                painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines(fb.text));
            }
        }
        // Ending the painter completes the file, so success is answered only after it.
        if (!painter.end()) return Status::failure("The PDF " + pdfPath + " cannot be written");
        return Status::success();
    } catch (const std::exception& e) {
        return Status::failure(e.what());
    }
}

}  // namespace zor::qt
