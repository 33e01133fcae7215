// What the benchmark programs share: the default run (repetitions shuffled
// together, so that a busy moment of the machine does not fall on one side
// of a pair only) and a reporter that keeps each benchmark's time (the
// median of its repetitions, else its one run) for the pairs' ratios.
//
//   int main(int argc, char** argv) {
//       bench::initialize(argc, argv, 5);
//       bench::RatioReporter reporter;
//       benchmark::RunSpecifiedBenchmarks(&reporter);
//       reporter.ratio("keyed select", "BM_Select_Layer", "BM_Select_Bare", 3.0);
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zor::bench {

// Initialises Google Benchmark with `repetitions` repetitions, shuffled;
// options on the command line come after these and win.
inline void initialize(int argc, char** argv, int repetitions) {
    static std::string reps;
    reps = "--benchmark_repetitions=" + std::to_string(repetitions);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, {reps.data(), interleave});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const std::string name = r.run_name.str();
            const double t = r.GetAdjustedRealTime() * unitNs(r.time_unit);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    ns[name] = t;
                    median.insert(name);
                }
            } else if (r.iterations > 0 && !median.count(name)) {
                ns[name] = t;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static double unitNs(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond: return 1;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            default: return 1e9;
        }
    }
    // The time of the benchmark of that name, else of the first whose name
    // begins with `prefix` (a name with its arguments); 0 when none ran.
    double find(const std::string& prefix) const {
        if (auto it = ns.find(prefix); it != ns.end()) return it->second;
        for (const auto& [name, t] : ns)
            if (name.rfind(prefix, 0) == 0) return t;
        return 0;
    }
    // Prints one pair's times and ratio against its target.
    void ratio(const char* label, const char* layer, const char* bare, double target) const {
        const double a = find(layer), b = find(bare);
        if (a <= 0 || b <= 0) return;
        const double r = a / b;
        std::printf("%-40s layer %12.1f us  bare %12.1f us  ratio %5.2f  (target %.1f) %s\n", label, a / 1e3, b / 1e3,
                    r, target, r <= target ? "ok" : "OVER");
    }

    std::map<std::string, double> ns;  // benchmark name -> nanoseconds per iteration
    std::set<std::string> median;
};

}  // namespace zor::bench
