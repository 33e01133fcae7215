// The layout renderer on Qt: each page of a sheet drawn with QPainter onto a
// QPdfWriter, page size and margins in millimetres from the layout, each
// text box word-wrapped in its rectangle. A flowing layout (letters) lets
// the text of its first box run on over as many pages as it needs.
#pragma once

#include "correspondence/layouts.h"

namespace zor::qt {

class QtLayoutRenderer : public LayoutRenderer {
public:
    Status renderPdf(const Sheet& sheet, const std::string& pdfPath) override;
};

}  // namespace zor::qt
