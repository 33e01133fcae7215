// Merging markers into a word-processor document against the floor of the
// libraries underneath. The document is made once in a temporary folder: a
// three-page letter (30 paragraphs of 50 words, a header and a footer)
// with 40 markers (38 in the body), a third of them split over runs of
// different formatting, as a word processor leaves them after edits.
//   - BM_MergeAndSave: DocxDocument::open, every marker of every story
//     replaced, the field update asked for, save;
//   - BM_Floor: the same file opened with libzip, its stories and settings
//     parsed with pugixml, serialised again unchanged and the archive
//     written anew (the other parts copied), the least any merge must do.
// The ratios (real and CPU time) are printed at the end (target: within 1.5).
//
//   bench/docx_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/docx.h"
#include "support/docx_fixture.h"
#include "support/temp_folder.h"

namespace {

using zor::test::paragraph;
using zor::test::run;

const char* kWords[] = {"the", "clinic", "appointment", "treatment", "patient", "letter", "review", "please",
                        "contact", "reception", "follow", "weeks", "record", "notes", "thank", "you"};

struct Fixture {
    zor::test::TempFolder dir{"zor-docx-bench"};
    std::string source = (dir.path() / "template.docx").string();
    std::string target = (dir.path() / "letter.docx").string();

    Fixture() {
        zor::test::DocxParts parts;
        // 30 paragraphs of 50 words (about 1,500 words: three A4 pages) and
        // 38 markers in them, paragraph m % 30 holding marker m.
        std::vector<std::vector<std::string>> markers(30);
        for (int m = 0; m < 38; ++m) {
            std::string code = "CODE" + std::to_string(m);
            auto& runs = markers[static_cast<std::size_t>(m % 30)];
            if (m % 3 == 0) {
                runs.push_back(run("<<" + code.substr(0, 2), "<w:b/>"));
                runs.push_back(run(code.substr(2, 2), "<w:i/>"));
                runs.push_back(run(code.substr(4) + ">> "));
            } else {
                runs.push_back(run("<<" + code + ">> "));
            }
        }
        for (int p = 0; p < 30; ++p) {
            std::string text;
            for (int w = 0; w < 25; ++w) text += std::string(kWords[(p * 7 + w) % 16]) + " ";
            std::vector<std::string> runs = {run(text)};
            for (const std::string& r : markers[static_cast<std::size_t>(p)]) runs.push_back(r);
            runs.push_back(run(text, "<w:color w:val=\"333333\"/>"));
            parts.body += paragraph(runs);
        }
        parts.header = paragraph({run("Ref <<CL"), run("IENTNO>>", "<w:b/>")});
        parts.footer = paragraph({run("Printed <<DATE>>")});
        zor::test::writeDocx(source, parts);
    }
};

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_MergeAndSave(benchmark::State& state) {
    Fixture& f = fixture();
    int replaced = 0;
    for (auto _ : state) {
        auto doc = zor::platform::DocxDocument::open(f.source);
        replaced = 0;
        for (std::size_t s = 0; s < doc->stories().size(); ++s) {
            replaced += doc->replaceMarkers(s, [](const zor::platform::DocxMarker& m) -> std::optional<std::string> {
                return "Value of " + m.text.substr(2, m.text.size() - 4) + "\r\nsecond line";
            });
        }
        doc->requestFieldUpdate();
        if (!doc->save(f.target)) state.SkipWithError("save failed");
    }
    if (replaced != 40) state.SkipWithError("not every marker was replaced");
}
BENCHMARK(BM_MergeAndSave)->Unit(benchmark::kMicrosecond);

void BM_Floor(benchmark::State& state) {
    Fixture& f = fixture();
    const std::vector<std::string> parts = {"word/document.xml", "word/header1.xml", "word/footer1.xml",
                                            "word/settings.xml"};
    for (auto _ : state) {
        std::ifstream in(f.source, std::ios::binary | std::ios::ate);
        std::string data(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &err);
        zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &err);
        std::map<std::string, std::string> xml;
        for (const std::string& name : parts) {
            zip_stat_t st;
            zip_stat(archive, name.c_str(), 0, &st);
            void* raw = pugi::get_memory_allocation_function()(st.size);
            zip_file_t* zf = zip_fopen(archive, name.c_str(), 0);
            zip_fread(zf, raw, st.size);
            zip_fclose(zf);
            pugi::xml_document doc;
            doc.load_buffer_inplace_own(raw, st.size,
                                        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata);
            StringWriter out;
            doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
            xml[name] = std::move(out.text);
        }
        std::string temp = f.target + ".floor";
        int e = 0;
        zip_t* out = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &e);
        zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
            zip_source_t* s = nullptr;
            auto it = xml.find(name);
            if (it != xml.end()) s = zip_source_buffer(out, it->second.data(), it->second.size(), 0);
            else s = zip_source_zip(out, archive, static_cast<zip_uint64_t>(i), 0, 0, -1);
            zip_file_add(out, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        zip_close(out);
        std::rename(temp.c_str(), f.target.c_str());
        zip_discard(archive);
        zip_error_fini(&err);
    }
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            times_[r.run_name.function_name] = r.GetAdjustedRealTime();
            cpu_[r.run_name.function_name] = r.GetAdjustedCPUTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (times_.count("BM_MergeAndSave") && times_.count("BM_Floor") && times_["BM_Floor"] > 0) {
            std::printf("merge and save / floor: %.2f (real time), %.2f (CPU time)\n",
                        times_["BM_MergeAndSave"] / times_["BM_Floor"], cpu_["BM_MergeAndSave"] / cpu_["BM_Floor"]);
        }
    }

private:
    std::map<std::string, double> times_, cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
