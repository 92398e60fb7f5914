// Widget tree costs that grow with the number of widgets: one update of the whole tree,
// hit testing under the mouse, and dirty marking with overlaps (quadratic at worst).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/widgets/widget.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_manager.h"

namespace {

class BenchHost : public Kivo::WidgetHost {
 public:
  int GetUpdateCount() const override { return 0; }
  bool GetHasFocus() const override { return true; }
  void SetCursorNumber(int) override {}
};

// A screen of `count` top-level panels in a grid, each with four children.
struct Tree {
  explicit Tree(int count) : mManager(&mHost) {
    mManager.SetMouseMapping(Kivo::Rect(0, 0, 800, 600), Kivo::Rect(0, 0, 800, 600));
    for (int i = 0; i < count; ++i) {
      auto panel = std::make_unique<Kivo::Widget>();
      panel->Resize((i * 37) % 760, (i * 53) % 560, 40, 40);
      for (int c = 0; c < 4; ++c) {
        auto child = std::make_unique<Kivo::Widget>();
        child->Resize(c * 10, c * 10, 10, 10);
        panel->AddWidget(child.get());
        mWidgets.push_back(std::move(child));
      }
      mManager.AddWidget(panel.get());
      mWidgets.push_back(std::move(panel));
    }
  }
  ~Tree() { mManager.RemoveAllWidgets(false, true); }

  BenchHost mHost;
  Kivo::WidgetManager mManager;
  std::vector<std::unique_ptr<Kivo::Widget>> mWidgets;
};

void BM_UpdateFrame(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tree.mManager.UpdateFrame());
  state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
}
BENCHMARK(BM_UpdateFrame)->Arg(64)->Arg(512);

void BM_GetWidgetAt(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.mManager.GetWidgetAt((i * 7) % 800, (i * 13) % 600));
    ++i;
  }
}
BENCHMARK(BM_GetWidgetAt)->Arg(64)->Arg(512);

void BM_MarkDirtyWithOverlaps(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (auto& w : tree.mWidgets) w->mDirty = false;
    tree.mWidgets.back()->MarkDirtyWithOverlaps();
  }
}
BENCHMARK(BM_MarkDirtyWithOverlaps)->Arg(64)->Arg(512);

}  // namespace
