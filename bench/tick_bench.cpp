// What one tick of the show costs, next to the least its work allows, at two screen sizes in
// one run. Floors: one memmove of a whole frame (larger than the cache at both sizes: it runs
// at the speed of memory), and the current saying's glyphs, shaped before the run, drawn once
// as one glyph run per line. Each tick is then printed as a ratio to its floor: a writing
// tick to the glyph runs, the background erase and every transition frame to the memmove.
// Then the pixels that a minute of the default show sends against those it changes.
//
//   build/tolvani-bench [--benchmark_repetitions=N] [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/daemon_options.h"
#include "platform/image_surface.h"
#include "platform/screen_copy.h"
#include "platform/text/cp932.h"
#include "platform/text/font_faces.h"
#include "platform/x11/image_writer.h"
#include "saver/erase_transitions.h"
#include "saver/image_tick.h"
#include "saver/saver_show.h"

namespace tolvani {
namespace {

constexpr int kDpi = 96;

struct ScreenSize {
  int width;
  int height;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

const ScreenSize kSizes[] = {{1920, 1080}, {3840, 2160}};

// The built-in saying with the longest text (the longer person breaks a tie).
const SayingRef& longestSaying() {
  static const SayingRef* longest = [] {
    const SayingRef* best = &builtInSayings()[0][0];
    for (const SayingTable& table : builtInSayings()) {
      for (const SayingRef& s : table) {
        if (s.text.size() > best->text.size() ||
            (s.text.size() == best->text.size() && s.person.size() > best->person.size()))
          best = &s;
      }
    }
    return best;
  }();
  return *longest;
}

Settings showSettings(bool relief) {
  Settings s;
  s.relief = relief ? 1 : 0;
  s.ref = QStringLiteral("/nonexistent/tolvani-bench.txt");
  return s;
}

// The display font of the default settings, or of the given size in points.
DisplayFont displayFont(int fontsize = 0) {
  Settings s;
  if (fontsize > 0) s.fontsize = fontsize;
  return createDisplayFont(s, LogFont{}, kDpi);
}

QImage blackImage(ScreenSize size) {
  QImage image(size.width, size.height, QImage::Format_RGB32);
  image.fill(0xFF000000);
  return image;
}

// The state of a show whose next tick draws the longest saying, as the tick that chose it
// left it.
ShowState writingState(ScreenSize size, bool relief, int fontsize) {
  CrtRandom unused(1);
  SaverShow created(showSettings(relief), builtInSayings(), unused);
  created.setClientSize(size.width, size.height);
  created.setDisplayFont(displayFont(fontsize));
  ShowState state = created.state();
  const SayingRef& s = longestSaying();
  state.currentSaying = {std::string(s.text), std::string(s.person)};
  const int lt = int(s.text.size());
  const int lp = int(s.person.size());
  state.lineChars = lt > lp + 2 ? lt / 2 : lp / 2 + 1;
  state.startX = size.width / 8;
  state.baseY = size.height / 3;
  state.colourScheme = 0;
  state.rampSlope1 = 20;
  state.rampSlope2 = 22;
  state.sayingsOnScreen = 0;
  state.step = 0;
  return state;
}

struct WritingShow {
  WritingShow(ScreenSize size, bool relief, int fontsize = 0)
      : start(writingState(size, relief, fontsize)), random(1) {
    restart();
  }
  // Back to the first drawing step of the same saying.
  void restart() { show.emplace(start, builtInSayings(), random); }
  ShowState start;
  CrtRandom random;
  std::optional<SaverShow> show;
};

// A screen as the show leaves it when the erase stage begins: seven sayings written; with the
// map of its ink that the window keeps.
struct WrittenScreen {
  QImage image;
  InkMap ink;
};

WrittenScreen writtenScreen(ScreenSize size, int fontsize = 0) {
  WrittenScreen written{blackImage(size), {}};
  written.ink.reset(written.image.size());
  QImage& image = written.image;
  {
    ImageSurface dc(image, kDpi, &written.ink);
    eraseBackground(dc, size.width, size.height);
  }
  CrtRandom random(20240601);
  SaverShow show(showSettings(true), builtInSayings(), random);
  show.setClientSize(size.width, size.height);
  show.setDisplayFont(displayFont(fontsize));
  ShapeCache shapes;
  for (int tick = 0; tick < 10000 && show.state().stage == CycleStage::Writing; ++tick) {
    ImageSurface dc(image, kDpi, &written.ink, &shapes);
    show.onTimer(dc);
  }
  return written;
}

void copyPixels(QImage& to, const QImage& from) {
  std::memcpy(to.bits(), from.constBits(), std::size_t(from.sizeInBytes()));
}

// Floor: one memmove of a whole frame into another frame.
void frameMemmove(benchmark::State& state, ScreenSize size) {
  const std::size_t pixels = std::size_t(size.width) * std::size_t(size.height);
  std::vector<std::uint32_t> from(pixels, 0xFF102030u);
  std::vector<std::uint32_t> to(pixels, 0xFF000000u);
  for (auto _ : state) {
    std::memmove(to.data(), from.data(), pixels * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// Floor: the glyphs of the saying's text and person line, shaped before the run, each drawn
// once as one glyph run per line, through one painter as a tick would take one. Nothing a
// tick must do (it draws every glyph twice, in two colours) comes cheaper.
void glyphRunsOnce(benchmark::State& state, ScreenSize size) {
  QImage image = blackImage(size);
  const WritingShow w(size, true);
  const QFont font = resolveFont(w.show->state().displayFont.value());
  const QList<QGlyphRun> text =
      shapedLine(cp932ToUnicode(w.show->state().currentSaying.text), font);
  const QList<QGlyphRun> person =
      shapedLine(cp932ToUnicode(w.show->state().currentSaying.person), font);
  const int ascent = QFontMetrics(font).ascent();
  const int lineHeight = w.show->state().lineHeight;
  const QPointF textAt(w.show->state().startX, w.show->state().baseY + ascent);
  const QPointF personAt(w.show->state().startX + lineHeight,
                         w.show->state().baseY + 3 * lineHeight / 2 + ascent);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setPen(QColor(255, 200, 100));
    for (const QGlyphRun& run : text) painter.drawGlyphRun(textAt, run);
    for (const QGlyphRun& run : person) painter.drawGlyphRun(personAt, run);
  }
  benchmark::DoNotOptimize(image.constBits());
}

void backgroundErase(benchmark::State& state, ScreenSize size) {
  QImage image = blackImage(size);
  for (auto _ : state) {
    ImageSurface dc(image, kDpi);
    eraseBackground(dc, size.width, size.height);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// One writing tick that draws the longest saying, through the show's own timer handler; the
// steps run through the eleven drawing steps, the first of which makes the masks.
void writingTick(benchmark::State& state, ScreenSize size, bool relief, int fontsize) {
  QImage image = blackImage(size);
  WritingShow w(size, relief, fontsize);
  ShapeCache shapes;  // kept by the window from tick to tick
  for (auto _ : state) {
    if (w.show->state().step > 10) {
      state.PauseTiming();
      w.restart();
      state.ResumeTiming();
      // Every saying makes its masks anew on its first pass.
      shapes.masks().forget();
    }
    ImageSurface dc(image, kDpi, nullptr, &shapes);
    w.show->onTimer(dc);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The first writing tick of a saying alone, the one that makes its masks: the saying's
// characters already shaped, as after the first tick that measured them.
void firstWritingTick(benchmark::State& state, ScreenSize size, bool relief, int fontsize) {
  QImage image = blackImage(size);
  WritingShow w(size, relief, fontsize);
  ShapeCache shapes;
  for (auto _ : state) {
    state.PauseTiming();
    w.restart();
    shapes.masks().forget();
    state.ResumeTiming();
    ImageSurface dc(image, kDpi, nullptr, &shapes);
    w.show->onTimer(dc);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// One writing tick of large letters as the window runs it, picture and screen's copy as cold
// as after the show's sleep: the picture in ordinary 4 KiB pages, as the shared-memory segment
// the window draws into is, and what the caches and the TLB held pushed out before each tick
// (not timed); then the tick's changes taken into the screen's copy. The passes after the
// first, which blend from its masks; "drawn" times the tick without the copy.
void coldWritingTick(benchmark::State& state, ScreenSize size, bool relief, int fontsize,
                     bool drawOnly) {
  const std::size_t bytes = std::size_t(size.width) * std::size_t(size.height) * 4;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    state.SkipWithError("no memory for the picture");
    return;
  }
  madvise(memory, bytes, MADV_NOHUGEPAGE);
  {
    QImage image(static_cast<uchar*>(memory), size.width, size.height, size.width * 4,
                 QImage::Format_RGB32);
    image.fill(0xFF000000);
    WritingShow w(size, relief, fontsize);
    ShapeCache shapes;
    InkMap ink;
    ink.reset(image.size());
    ScreenCopy screen;
    screen.take(image, image.rect());
    std::vector<std::uint8_t> other(std::size_t(64) << 20, 1);
    std::uint8_t round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      if (w.show->state().step > 10) {
        w.restart();
        shapes.masks().forget();
        // The first pass, which makes the masks, is another cost: only the passes from them.
        screen.takeChanges(image, tickOnImage(*w.show, image, kDpi, &ink, &shapes));
      }
      std::memset(other.data(), ++round, other.size());
      benchmark::ClobberMemory();
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      const ChangedArea changed = tickOnImage(*w.show, image, kDpi, &ink, &shapes);
      const auto drawn = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(screen.takeChanges(image, changed));
      const auto taken = std::chrono::steady_clock::now();
      state.SetIterationTime(
          std::chrono::duration<double>((drawOnly ? drawn : taken) - start).count());
    }
  }
  munmap(memory, bytes);
}

// The first pass of a saying whose characters the cache has not seen: every character of the
// text and the person line shaped and measured, as a new saying brings them on its first tick.
void shapeFirstUse(benchmark::State& state, ScreenSize size) {
  const WritingShow w(size, true);
  const LogFont font = w.show->state().displayFont.value();
  std::vector<std::string> characters;
  for (const std::string& line :
       {w.show->state().currentSaying.text, w.show->state().currentSaying.person}) {
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t n =
          isLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
      characters.push_back(line.substr(i, n));
      i += n;
    }
  }
  for (auto _ : state) {
    ShapeCache shapes;
    ShapeCache::Font& shaped = shapes.font(font);
    for (const std::string& c : characters) benchmark::DoNotOptimize(&shaped.text(c));
  }
}

// A whole transition on a written screen, timed per frame; the frame counts as a window's tick
// does, with the background erase that a repaint request brings. The copy of the written
// screen before each run is not timed. The costliest frame is the dearest of the frames, each
// taken at its fastest over the runs, so that one interrupted frame does not count. Presented,
// each frame also finds what goes to the screen, as the X11 window does (sayings of the given
// size, 0 for the default, on the screen).
void transitionFrame(benchmark::State& state, ScreenSize size, int effect, bool presented,
                     int fontsize) {
  // The benchmark runs again for every trial count of iterations: write the screen once.
  static std::map<std::pair<int, int>, WrittenScreen> screens;
  const std::pair<int, int> key(size.width, fontsize);
  if (!screens.count(key)) screens.emplace(key, writtenScreen(size, fontsize));
  const WrittenScreen& written = screens.at(key);
  QImage image = blackImage(size);
  InkMap ink;
  ScreenCopy screen;
  std::vector<double> fastest(std::size_t(kEraseFrameCounts[std::size_t(effect)]),
                              std::numeric_limits<double>::infinity());
  for (auto _ : state) {
    copyPixels(image, written.image);
    ink = written.ink;
    if (presented) screen.take(image, image.rect());
    CycleStage stage = CycleStage::Erasing;
    int step = 0;
    std::size_t frame = 0;
    double total = 0;
    while (stage == CycleStage::Erasing) {
      const auto start = std::chrono::steady_clock::now();
      {
        ImageSurface dc(image, kDpi, &ink);
        eraseStep(dc, effect, size.width, size.height, stage, step);
        if (dc.invalidated() && dc.eraseRequested()) eraseBackground(dc, size.width, size.height);
        if (presented) {
          const ChangedArea changed =
              dc.invalidated() ? ChangedArea::whole(image.size()) : dc.changes();
          benchmark::DoNotOptimize(screen.takeChanges(image, changed).size());
        }
      }
      benchmark::ClobberMemory();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      total += seconds;
      fastest[frame] = std::min(fastest[frame], seconds);
      ++frame;
    }
    state.SetIterationTime(total / double(frame));
  }
  state.counters["costliest_frame_us"] = *std::max_element(fastest.begin(), fastest.end()) * 1e6;
}

// Keeps each benchmark's time per iteration (the fastest of its repetitions) for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [it, fresh] = seconds_.try_emplace(name, seconds);
      if (!fresh) it->second = std::min(it->second, seconds);
      const auto costliest = run.counters.find("costliest_frame_us");
      if (costliest != run.counters.end()) {
        double& kept = costliest_.try_emplace(name, costliest->second.value).first->second;
        kept = std::min(kept, double(costliest->second.value));
      }
    }
  }

  void printTable() const {
    const long cache = sysconf(_SC_LEVEL3_CACHE_SIZE);
    std::printf("\nRatios to the floors of this run (fastest of the repetitions)\n");
    for (const ScreenSize& size : kSizes) {
      const double frame = double(size.width) * size.height * 4;
      std::printf("A %s frame is %.1f MiB, the last-level cache %.1f MiB: its memmove %s.\n",
                  size.name().c_str(), frame / 1048576, double(cache) / 1048576,
                  frame > double(cache) ? "runs from memory, beyond the cache" : "fits the cache");
    }
    std::printf("%-11s %-30s %12s %-18s %8s %14s\n", "screen", "work", "time (us)", "floor",
                "ratio", "costliest fr.");
    for (const ScreenSize& size : kSizes) {
      const std::string prefix = size.name() + "/";
      const double memmove = lookup(prefix + "floor:frame-memmove");
      const double glyphs = lookup(prefix + "floor:glyph-runs");
      for (const auto& [name, seconds] : seconds_) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string work = name.substr(prefix.size());
        std::string floorName = "-";
        double floor = 0;
        if (work.rfind("write72:", 0) == 0) {
          // Against the same tick in the default size.
          floorName = "write:" + work.substr(8);
          floor = lookup(prefix + floorName);
        } else if (work.rfind("floor:", 0) != 0 && work.rfind("first72:", 0) != 0) {
          // The masks' first pass has no floor of its own: it is timed to be cut.
          const bool text = work.rfind("write:", 0) == 0 || work.rfind("shape:", 0) == 0;
          floorName = text ? "glyph-runs" : "frame-memmove";
          floor = text ? glyphs : memmove;
        }
        std::printf("%-11s %-30s %12.1f %-18s", size.name().c_str(), work.c_str(), seconds * 1e6,
                    floorName.c_str());
        if (floor > 0) {
          std::printf(" %8.2f", seconds / floor);
        } else {
          std::printf(" %8s", "");
        }
        const auto costliest = costliest_.find(name);
        if (costliest != costliest_.end() && memmove > 0) {
          std::printf(" %14.2f", costliest->second * 1e-6 / memmove);
        }
        std::printf("\n");
      }
    }
    std::printf(
        "\nTargets: write <= 3 x glyph-runs; write72 (72 points) <= 3 x write; every transition "
        "frame <= 1 x frame-memmove at 3840x2160.\nThe last column is the costliest single frame "
        "of a transition, also "
        "to the frame memmove.\n");
  }

 private:
  double lookup(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> costliest_;
};

// Pixels sent against pixels changed over minutes of the default show, presented as the
// window and the daemon's window present it: each tick's drawn area compared with the screen,
// only the differences sent. The drawn area is what went out before the compare. Counts, not
// times: the same for the same seed in every run.
void printPixelsFigure(int minutes, int seeds, int fontsize = 0) {
  std::printf(
      "\nPixels per minute of the default show (100 ms ticks, %s letters), %d minutes for each "
      "of %d seeds\n",
      fontsize > 0 ? (std::to_string(fontsize) + "-point").c_str() : "default", minutes, seeds);
  std::printf("%-11s %5s %12s %12s %12s %10s %10s %9s %9s %12s\n", "screen", "seed", "changed",
              "drawn", "sent", "drawn:chg", "sent:chg", "boxes", "shm puts", "put px");
  const Settings settings = [] {
    Settings s;
    s.ref = QStringLiteral("/nonexistent/tolvani-bench.txt");
    return s;
  }();
  for (const ScreenSize& size : kSizes) {
    std::vector<double> ratios;
    for (int seed = 1; seed <= seeds; ++seed) {
      CrtRandom random{std::uint32_t(seed)};
      SaverShow show(settings, builtInSayings(), random);
      show.setClientSize(size.width, size.height);
      show.setDisplayFont(displayFont(fontsize));
      QImage image = blackImage(size);
      InkMap ink;
      ink.reset(image.size());
      {
        ImageSurface dc(image, kDpi, &ink);
        eraseBackground(dc, size.width, size.height);
      }
      ScreenCopy screen;
      ShapeCache shapes;
      screen.take(image, image.rect());
      std::int64_t drawn = 0;
      std::int64_t sent = 0;
      std::int64_t requests = 0;
      std::int64_t puts = 0;
      std::int64_t putPixels = 0;  // what the server copies: the puts' boxes
      for (int i = 0; i < minutes * 600; ++i) {
        const ChangedArea r = tickOnImage(show, image, kDpi, &ink, &shapes);
        drawn += r.area();
        const std::vector<QRect> changes = screen.takeChanges(image, r);
        for (const QRect& c : changes) {
          sent += std::int64_t(c.width()) * c.height();
          ++requests;
        }
        for (const QRect& c : joinedForPut(changes)) {
          putPixels += std::int64_t(c.width()) * c.height();
          ++puts;
        }
      }
      const double changed = double(screen.pixelsChanged());
      ratios.push_back(changed > 0 ? double(sent) / changed : 0.0);
      std::printf("%-11s %5d %12.0f %12.0f %12.0f %10.1f %10.2f %9.0f %9.0f %12.0f\n",
                  size.name().c_str(), seed, changed / minutes, double(drawn) / minutes,
                  double(sent) / minutes, changed > 0 ? double(drawn) / changed : 0.0,
                  ratios.back(), double(requests) / minutes, double(puts) / minutes,
                  double(putPixels) / minutes);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-11s sent:changed min %.2f, median %.2f, max %.2f\n", size.name().c_str(),
                ratios.front(), ratios[ratios.size() / 2], ratios.back());
  }
  std::printf("Target: sent <= 2 x changed.\n");
}

void registerAll() {
  for (const ScreenSize& size : kSizes) {
    const std::string prefix = size.name() + "/";
    benchmark::RegisterBenchmark((prefix + "floor:frame-memmove").c_str(), frameMemmove, size)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "floor:glyph-runs").c_str(), glyphRunsOnce, size)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "erase:background").c_str(), backgroundErase, size)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "write:relief").c_str(), writingTick, size, true, 0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "write:flat").c_str(), writingTick, size, false, 0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "shape:first-use").c_str(), shapeFirstUse, size)
        ->Unit(benchmark::kMicrosecond);
    // Letters of 72 points are filled as outlines, outside Qt's glyph cache.
    benchmark::RegisterBenchmark((prefix + "write72:relief").c_str(), writingTick, size, true, 72)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "write72:flat").c_str(), writingTick, size, false, 72)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "first72:relief").c_str(), firstWritingTick, size, true,
                                 72)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "cold72:relief").c_str(), coldWritingTick, size, true,
                                 72, false)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark((prefix + "cold72:relief-drawn").c_str(), coldWritingTick, size,
                                 true, 72, true)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    for (int effect = 0; effect < 8; ++effect) {
      benchmark::RegisterBenchmark((prefix + "frame:" + kTransitionNames[effect]).c_str(),
                                   transitionFrame, size, effect, false, 0)
          ->Unit(benchmark::kMicrosecond)
          ->UseManualTime()
          ->Iterations(30);
    }
    // The same frames with what the window then sends found, over default and large letters.
    for (const int fontsize : {0, 72}) {
      const std::string kind = fontsize > 0 ? "present72:" : "present:";
      for (int effect = 0; effect < 8; ++effect) {
        benchmark::RegisterBenchmark((prefix + kind + kTransitionNames[effect]).c_str(),
                                     transitionFrame, size, effect, true, fontsize)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(30);
      }
    }
  }
}

}  // namespace
}  // namespace tolvani

int main(int argc, char** argv) {
  // Fonts need a GUI application; the offscreen platform needs no display.
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tolvani::registerAll();
  tolvani::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printTable();
  tolvani::printPixelsFigure(1, 3);
  // Large letters change most pixels of their boxes on every pass.
  tolvani::printPixelsFigure(1, 3, 72);
  benchmark::Shutdown();
  return 0;
}
