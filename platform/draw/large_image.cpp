#include "platform/draw/large_image.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>

namespace tolvani {

QImage largeImage(QSize size) {
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  if (size.isEmpty()) return QImage(size, QImage::Format_RGB32);
  const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
  // Below one huge page there is nothing to gain.
  if (bytes < kHugePage) return QImage(size, QImage::Format_RGB32);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (!memory) return QImage(size, QImage::Format_RGB32);
  // A refusal (no transparent huge pages) leaves ordinary pages, which work the same.
  madvise(memory, rounded, MADV_HUGEPAGE);
  QImage image(
      static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(size.width()) * 4,
      QImage::Format_RGB32, [](void* p) { std::free(p); }, memory);
  if (image.isNull()) {
    std::free(memory);
    return QImage(size, QImage::Format_RGB32);
  }
  return image;
}

}  // namespace tolvani
