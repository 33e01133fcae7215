/*
 * Stands in for drawing, so tests can examine the sheets themselves.
 */
#include "support/fake_renderer.h"

#include <fstream>

namespace zor::test {

Status FakeRenderer::renderPdf(const Sheet& sheet, const std::string& pdfPath) {
    // Kept before the failure check, so failed sheets are recorded too.
    sheets.push_back(sheet);
    if (fail) return Status::failure("drawing failed");
    std::ofstream(pdfPath, std::ios::binary) << "%PDF-1.4 label\n";
    return Status::success();
}

}  // namespace zor::test
