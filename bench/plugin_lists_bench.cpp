// From plugging the instrument in to both lists complete, beside the
// protocol's paced ticks, so that our own share shows. First the
// command-line program, bnthvxdl-cli --port (it opens the node at once, as
// for an instrument plugged in just after start-up, and prints both lists
// once the automatic index load is over and the link is at rest); the clock
// runs from its start to its last list line. The simulator, unthrottled,
// runs in this process and notes when each command arrives. Then the window
// (see window_lists_probe.cpp), from the open of the node to both lists
// shown, when the window is built.
//
// The paced part is the driver tick (1 s): the first tick after the start
// sends "#kind", and "#detail", "#gser", "vi" and "lh" follow 2, 2, 1 and 1
// ticks later (each accepted identification reply costs an idle tick): 7
// ticks in all. The discovery pause does not apply (the node is given), and
// the dive log walk, the closing "#detail" and its reply are round trips,
// not waits: they count as ours here, with the instrument's own time.
//
// Both run with the search range at its widest (5 years), so that all of
// the 1000 dives are listed: the bench fails when a row is missing.
//
// Usage: plugin_lists_bench [rounds]   (default 5, short mode 1;
// BX_BENCH_DIR: where the downloads folder goes)
#include <sys/wait.h>

#include <functional>

#include "bench/bench_support.h"
#include "sim/instrument.h"

namespace {

constexpr double kTickSeconds = 1.0;
constexpr int kPacedTicks = 7;

struct Round {
  double total = 0;   // start to the last list line
  int logRows = 0;
  double toKind = 0;  // start to "#kind" at the instrument
  double ticks = 0;   // "#kind" to "lh"
  double walk = 0;    // "lh" to the closing "#detail"
  double close = 0;   // closing "#detail" to the last list line
  int rows = 0;
};

// Runs a program with its standard output on a pipe and hands every read to
// onRead with the time it came and all the text so far; the exit status, or
// -1 when it could not start. The programs flush every line as they print
// it, so the time a line is read here is the time it was printed.
int runReading(const std::vector<std::string>& args, std::string& text,
               const std::function<void(double, const std::string&, size_t)>& onRead) {
  int readEnd = -1;
  const pid_t pid = bench::spawnPiped(args, readEnd);
  if (pid < 0) return -1;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
    if (n <= 0) break;
    const double now = bench::monotonicSeconds();
    const size_t before = text.size();
    text.append(buffer, static_cast<size_t>(n));
    onRead(now, text, before);
  }
  ::close(readEnd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the command-line program once; false when it failed or printed no lists.
bool runOnce(const bx::sim::Config& config, const bench::TempFolder& folder, Round& round) {
  bench::SimTrace trace;
  bx::sim::Instrument instrument(config);
  instrument.setTrace(trace.sink());
  std::string error;
  if (!instrument.start(error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return false;
  }
  std::string text;
  double lastListLine = 0;
  const double start = bench::monotonicSeconds();
  const int status = runReading(
      {BX_CLI_PATH, "--port", instrument.slavePath(), "--downloads", folder.path().string(), "--range", "5"}, text,
      [&](double now, const std::string& all, size_t before) {
        for (size_t at = before == 0 ? 0 : all.rfind('\n', before - 1) + 1; at < all.size();) {
          if (all.compare(at, 6, "voice[") == 0 || all.compare(at, 4, "log[") == 0) {
            lastListLine = now;
            ++round.rows;
            if (all[at] == 'l') ++round.logRows;
          }
          const size_t end = all.find('\n', at);
          if (end == std::string::npos) break;
          at = end + 1;
        }
      });
  size_t cursor = 0;
  const auto kind = trace.next(cursor, {"< #kind"}, 1);
  const auto lh = trace.next(cursor, {"< lh"}, 1);
  const auto closing = trace.next(cursor, {"< #detail"}, 1);
  if (status != 0 || lastListLine == 0 || !kind || !lh || !closing) {
    std::fprintf(stderr, "bnthvxdl-cli ended with status %d without both lists:\n%s", status, text.c_str());
    return false;
  }
  round.total = lastListLine - start;
  round.toKind = kind->at - start;
  round.ticks = lh->at - kind->at;
  round.walk = closing->at - lh->at;
  round.close = lastListLine - closing->at;
  return true;
}

#ifdef BX_WINDOW_PROBE_PATH
// The window, one process per round: window_lists_probe says how long from
// the node's open to both lists shown, and the paced part of that round
// (its first tick's phase is its own).
bool measureWindow(const std::string& label, int dives, int rounds) {
  std::vector<double> total, paced, share;
  int rows = 0;
  for (int i = 0; i < rounds; ++i) {
    std::string text;
    const int status = runReading({BX_WINDOW_PROBE_PATH, std::to_string(dives)}, text,
                                  [](double, const std::string&, size_t) {});
    double t = 0, p = 0;
    int logRows = 0;
    if (status != 0 || std::sscanf(text.c_str(), "lists %lf %lf %d %d", &t, &p, &rows, &logRows) != 4) {
      std::fprintf(stderr, "window_lists_probe ended with status %d: %s\n", status, text.c_str());
      return false;
    }
    if (logRows < dives) {
      std::fprintf(stderr, "the window listed %d of the %d dives\n", logRows, dives);
      return false;
    }
    total.push_back(t), paced.push_back(p), share.push_back((t - p) / p);
  }
  std::printf("== %s in the window: %d list rows\n", label.c_str(), rows);
  bench::Figure f{"plugin_lists", "node opened to both lists shown in the window, " + label, "s", 1,
                  bench::summarize(total), "the paced ticks (first tick's phase + 6 x 1 s)", bench::summarize(paced),
                  "our share: median of (ours - paced) / paced", bench::summarize(share).median, "< 0.05", true};
  f.met = f.ratio < 0.05;
  bench::report(f);
  return true;
}
#endif

bool measure(const std::string& label, const bx::sim::Config& config, int dives, int rounds) {
  const bench::TempFolder folder("bx-plugin-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return false;
  std::vector<double> total, toKind, ticks, walk, close;
  int rows = 0;
  for (int i = 0; i < rounds; ++i) {
    Round r;
    if (!runOnce(config, folder, r)) return false;
    if (r.logRows < dives) {
      std::fprintf(stderr, "bnthvxdl-cli listed %d of the %d dives\n", r.logRows, dives);
      return false;
    }
    total.push_back(r.total), toKind.push_back(r.toKind), ticks.push_back(r.ticks), walk.push_back(r.walk);
    close.push_back(r.close);
    rows = r.rows;
  }
  const double paced = kPacedTicks * kTickSeconds;
  std::printf("== %s: %d list rows; paced ticks %d x %.1f s = %.1f s\n", label.c_str(), rows, kPacedTicks,
              kTickSeconds, paced);
  const auto line = [](const char* what, const std::vector<double>& v, const char* ideal) {
    const bench::Stats s = bench::summarize(v);
    std::printf("  %-34s %8.1f / %8.1f / %8.1f ms  %s\n", what, s.min * 1e3, s.median * 1e3, s.max * 1e3, ideal);
  };
  line("start to \"#kind\"", toKind, "(1 tick and our start-up)");
  line("\"#kind\" to \"lh\"", ticks, "(6 ticks)");
  line("\"lh\" to the closing \"#detail\"", walk, "(the dive log walk)");
  line("closing \"#detail\" to both lists", close, "(its reply, the link at rest, printing)");
  bench::Figure f{"plugin_lists", "start to both lists (command line), " + label, "s", 1, bench::summarize(total),
                  "the paced ticks (7 x 1 s)", bench::summarize(std::vector<double>(total.size(), paced)),
                  "our share: (ours median - paced) / paced", 0, "< 0.05", true};
  f.ratio = (f.ours.median - paced) / paced;
  f.met = f.ratio < 0.05;
  bench::report(f);
#ifdef BX_WINDOW_PROBE_PATH
  return measureWindow(label, dives, rounds);
#else
  (void)dives;
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::roundsFrom(argc, argv, 5);
  bx::sim::Config defaults;
  defaults.bytesPerSecond = 0;
  bx::sim::Config many = defaults;
  many.dives = bx::sim::generateDives(many.referenceDate, 1000);
  const bool ok =
      measure("the simulator's default content", defaults, 0, rounds) && measure("1000 dives", many, 1000, rounds);
  return ok ? 0 : 1;
}
