/*
 * Accepts a job only for a listed printer and a readable PDF; refused jobs leave no record.
 */
#include "support/fake_printers.h"

#include "support/temp_folder.h"

namespace zor::test {

Status FakePrinters::printPdf(const std::string& printer, const std::string& pdfPath, const std::string& title) {
    // Comes first, so even a listed printer refuses.
    if (refuseJobs) return Status::failure("job refused");
    bool known = false;
    for (const auto& p : printers) known = known || p.name == printer;
    if (!known) return Status::failure("unknown printer " + printer);
    std::string bytes = readFileBytes(pdfPath);
    // A missing file and an empty one are both refused.
    if (bytes.empty()) return Status::failure("cannot read " + pdfPath);
    jobs.push_back({printer, title, pdfPath, bytes});
    return Status::success();
}

}  // namespace zor::test
