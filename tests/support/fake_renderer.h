// A layout renderer for tests: records every sheet it is given and writes a
// small stand-in PDF (or fails when `fail` is set).
#pragma once

#include <string>
#include <vector>

#include "correspondence/layouts.h"

namespace zor::test {

class FakeRenderer : public LayoutRenderer {
public:
    std::vector<Sheet> sheets;
    bool fail = false;
    Status renderPdf(const Sheet& sheet, const std::string& pdfPath) override;
};

}  // namespace zor::test
