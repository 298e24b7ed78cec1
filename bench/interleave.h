// Interleaved rounds for the benchmarks that compare the runtime's path with
// a bare reference in the same run. A round is cut into pieces; piece i of
// the runtime and piece i of the reference run back to back, alternating
// which goes first, so on a shared machine both meet the same load and
// neither gains from the other's warm-up. Each side's time is the sum over
// the pieces of their median over the rounds, by wall time and by this
// process's CPU time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace mq::bench {

// The wall and process-CPU seconds of every piece of every round of one
// side, indexed [round][piece].
struct Rounds {
    std::vector<std::vector<double>> wall, cpu;
};

inline double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times one piece of work, adding a piece to the last round of `into`.
template <typename Work>
void TimePiece(Rounds& into, Work&& work) {
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    work();
    into.cpu.back().push_back(cpu_seconds() - cpu_start);
    into.wall.back().push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count());
}

// One round of `pieces` pieces: ours(i) and bare(i) back to back, the
// first of each pair alternating (ours always first when `ours_first`,
// e.g. while ours records what bare replays).
template <typename Ours, typename Bare>
void InterleavedRound(int pieces, bool ours_first, Rounds& ours_times, Rounds& bare_times, Ours&& ours, Bare&& bare) {
    for (Rounds* r : {&ours_times, &bare_times}) {
        r->wall.emplace_back();
        r->cpu.emplace_back();
    }
    for (int i = 0; i < pieces; ++i) {
        if (ours_first || i % 2 == 0) {
            TimePiece(ours_times, [&] { ours(i); });
            TimePiece(bare_times, [&] { bare(i); });
        } else {
            TimePiece(bare_times, [&] { bare(i); });
            TimePiece(ours_times, [&] { ours(i); });
        }
    }
}

// Two workloads measured in the same rounds, as one: each round's pieces
// of `a` followed by those of `b`.
inline Rounds Join(const Rounds& a, const Rounds& b) {
    Rounds s = a;
    for (std::size_t r = 0; r < s.wall.size() && r < b.wall.size(); ++r) {
        s.wall[r].insert(s.wall[r].end(), b.wall[r].begin(), b.wall[r].end());
        s.cpu[r].insert(s.cpu[r].end(), b.cpu[r].begin(), b.cpu[r].end());
    }
    return s;
}

// The median of the values (0 for none).
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The sum over the pieces of each piece's median time over the rounds: a
// burst of load on the machine spoils a piece of one round, not the result.
inline double MedianTotal(const std::vector<std::vector<double>>& times) {
    double total = 0;
    for (std::size_t piece = 0; !times.empty() && piece < times[0].size(); ++piece) {
        std::vector<double> rounds;
        for (const std::vector<double>& round : times)
            if (piece < round.size()) rounds.push_back(round[piece]);
        total += Median(rounds);
    }
    return total;
}

// Prints the median time per unit of each side and their ratios, by wall
// and by CPU time (the round totals too when MQ_BENCH_SHOW_ROUNDS is set),
// and gives the wall ratio.
inline double PrintComparison(const char* label, std::size_t units, const Rounds& ours, const Rounds& bare) {
    const double n = units ? static_cast<double>(units) : 1.0;
    const auto total = [](const std::vector<double>& v) {
        double t = 0;
        for (double x : v) t += x;
        return t;
    };
    if (std::getenv("MQ_BENCH_SHOW_ROUNDS"))
        for (std::size_t i = 0; i < ours.wall.size() && i < bare.wall.size(); ++i)
            std::printf("    round %zu: wall %8.2f / %8.2f us   cpu %7.2f / %7.2f us\n", i + 1,
                        total(ours.wall[i]) / n * 1e6, total(bare.wall[i]) / n * 1e6, total(ours.cpu[i]) / n * 1e6,
                        total(bare.cpu[i]) / n * 1e6);
    const double ow = MedianTotal(ours.wall), bw = MedianTotal(bare.wall);
    const double oc = MedianTotal(ours.cpu), bc = MedianTotal(bare.cpu);
    std::printf("  %-20s %7zu  wall %8.2f / %8.2f us  ratio %6.3f   cpu %7.2f / %7.2f us  ratio %6.3f\n", label,
                units, ow / n * 1e6, bw / n * 1e6, bw > 0 ? ow / bw : 0.0, oc / n * 1e6, bc / n * 1e6,
                bc > 0 ? oc / bc : 0.0);
    return bw > 0 ? ow / bw : 0.0;
}

}  // namespace mq::bench
