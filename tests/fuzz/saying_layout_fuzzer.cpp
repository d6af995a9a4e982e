// The layout and drawing of arbitrary bytes as a saying's text and person, with an arbitrary
// line height, start and base line, on a small image and on a surface that only counts. The
// layout must take every byte it draws exactly once, in order, whatever the numbers.
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/image_surface.h"
#include "platform/text/cp932.h"
#include "saver/saver_show.h"

namespace {

using namespace tolvani;

// Keeps what the layout's outputs add up to and draws nothing.
class CountingSurface : public DrawingSurface {
 public:
  CountingSurface(int width, int height) : width_(width), height_(height) {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  int logPixelsY() const override { return 96; }
  void setBkMode(BackgroundMode) override {}
  void setTextColor(Colour) override {}
  void textOut(int x, int y, std::string_view bytes) override {
    ++outputs;
    // Every position stays within a range that no surface's arithmetic overflows on.
    constexpr int kFar = 1 << 28;
    if (x < -kFar || x > kFar || y < -kFar || y > kFar) std::abort();
    (outputs % 2 == 0 ? faces : shadows).append(bytes);
    last = std::string(bytes);
  }
  const LogFont* selectFont(const LogFont* font) override { return font; }
  Pen selectPen(const Pen& pen) override { return pen; }
  Brush selectBrush(const Brush& brush) override { return brush; }
  LogFont currentFont() const override { return {}; }
  void fillSolidRect(int, int, int, int, Colour) override {}
  void patBlt(int, int, int, int) override {}
  void bitBlt(int, int, int, int, int, int, RasterOp) override {}
  void moveTo(int, int) override {}
  void lineTo(int, int) override {}
  void arc(int, int, int, int, int, int, int, int) override {}
  void invalidateAll(bool) override {}

  int outputs = 0;
  std::string shadows, faces, last;

 private:
  int width_;
  int height_;
};

// Takes numbers off the front of the input.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint32_t take32() {
    std::uint32_t v = 0;
    const std::size_t n = std::min<std::size_t>(4, size);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
  }
  int takeInt() { return int(take32()); }
  int takeIn(int low, int high) { return low + int(take32() % std::uint32_t(high - low + 1)); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static auto app = std::make_unique<QGuiApplication>(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const int width = in.takeIn(1, 64);
  const int height = in.takeIn(1, 48);
  const int lineHeight = in.takeInt();
  const int startX = in.takeInt();
  const int baseY = in.takeInt();
  const int step = in.takeIn(0, 10);
  const std::uint32_t flags = in.take32();
  // The rest is the text, then, after the first 0x00 0xFF, the person.
  const std::string_view rest(reinterpret_cast<const char*>(in.data), in.size);
  const std::size_t split = rest.find(std::string_view("\x00\xFF", 2));
  Saying saying;
  saying.text = std::string(rest.substr(0, split));
  if (split != std::string_view::npos) saying.person = std::string(rest.substr(split + 2));

  Settings settings;
  settings.relief = int(flags & 1);
  settings.original = 1;
  CrtRandom random(flags);
  SaverShow created(settings, builtInSayings(), random);
  created.setClientSize(width, height);
  DisplayFont font;
  font.lineHeight = lineHeight;
  font.shadowOffset = int((flags >> 8) & 0xF);
  // The font of that size, as the show builds it, when the surface is to draw it.
  font.font.height = lineHeight == INT32_MIN ? INT32_MAX : -lineHeight;
  created.setDisplayFont(font);
  ShowState withSaying = created.state();
  withSaying.userSayings.texts[0] = saying.text;
  withSaying.userSayings.persons[0] = saying.person;
  withSaying.userSayingCount = 1;
  SaverShow started(withSaying, builtInSayings(), random);
  started.startNewSaying();
  if (started.state().currentSaying != saying) std::abort();
  ShowState placed = started.state();
  placed.startX = startX;
  placed.baseY = baseY;
  placed.step = step;
  placed.colourScheme = int((flags >> 12) & 0xFFFF) % 6;
  SaverShow show(placed, builtInSayings(), random);

  CountingSurface counter(width, height);
  show.drawCurrentSaying(counter);
  // Shadow and face for every character, then for the person line; each copy holds the
  // bytes in order, a prefix of the text that ends on a character.
  if (counter.shadows != counter.faces) std::abort();
  const std::string& drawn = counter.faces;
  const std::string& person = counter.last;
  const std::string text = drawn.substr(0, drawn.size() - person.size());
  if (saying.text.compare(0, text.size(), text) != 0) std::abort();
  if (saying.person.compare(0, person.size(), person) != 0) std::abort();
  // Nothing the window holds is left out: all of it, but for a character cut at the limit.
  if (text.size() + 1 < std::min(saying.text.size(), show.drawnBytesLimit())) std::abort();

  // The image is drawn for short sayings only: each character is a text output.
  if (saying.text.size() + saying.person.size() <= 512) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0);
    ImageSurface surface(image, 96);
    surface.setBkMode(BackgroundMode::Transparent);
    surface.selectFont(&*show.state().displayFont);
    show.drawCurrentSaying(surface);
  }
  return 0;
}
