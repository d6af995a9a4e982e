#pragma once

namespace tolvani {

enum class CycleStage { Writing = 0, Erasing = 1 };

}  // namespace tolvani
