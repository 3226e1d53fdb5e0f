#include "app/workbench/NativeWorkbenchDetailModel.h"

#include <functional>
#include <utility>

#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"

namespace kw {

namespace {

// How far a lower layer sits to the left, as a fraction of the width: a
// push moves the page below a quarter of the way out as the new one slides
// in over the whole width.
constexpr double lowerLayerOffset = -0.25;

}  // namespace

std::string nativeWorkbenchDetailLayerID(std::size_t depth, const NativeWorkbenchDetail& detail) {
  std::string id = std::to_string(depth) + ":";
  if (detail.kind == NativeWorkbenchDetail::Kind::matter) {
    id += "matter:";
    if (const JSONValue* matterID = detail.matter.find("id"); matterID && matterID->isString()) id += *matterID->string();
  } else {
    id += "record:" + detail.cardID;
  }
  return id;
}

std::string nativeWorkbenchDetailPageID(const NativeWorkbenchDetail& detail) {
  if (detail.kind == NativeWorkbenchDetail::Kind::matter) return detail.matter.text("id", "");
  return detail.cardID;
}

NativeWorkbenchDetailModel::NativeWorkbenchDetailModel(NativeDetailStore& store, Executor& main)
    : store_(store), navigation_(store.workbenchNavigation()), main_(main) {
  dataGeneration_ = store_.detailReading().dataGeneration;
  storeSubscription_ = store_.onDetailWillChange([this] { storeWillChange(); });
  pathSubscription_ =
      navigation_.detailPath().subscribe([this](const std::vector<NativeWorkbenchDetail>& path) { pathChanged(path); });
  busySubscription_ = navigation_.detailBusy().subscribe([this](bool) { changed(); });
}

NativeWorkbenchDetailModel::~NativeWorkbenchDetailModel() {
  liveness_.invalidate();
  if (focus_) focus_.cancel();
}

void NativeWorkbenchDetailModel::appear() {
  onScreen_ = true;
  const auto& path = navigation_.detailPath().get();
  if (!path.empty()) retainedPath_ = path;
  restartFocus();
  changed();
}

void NativeWorkbenchDetailModel::disappear() {
  onScreen_ = false;
  if (focus_) focus_.cancel();
  focus_ = {};
}

const std::vector<NativeWorkbenchDetail>& NativeWorkbenchDetailModel::visiblePath() const {
  const auto& path = navigation_.detailPath().get();
  return path.empty() ? retainedPath_ : path;
}

NativeWorkbenchDetailModel::State NativeWorkbenchDetailModel::state() const {
  if (!navigation_.detailPath().get().empty()) return State::open;
  return retainedPath_.empty() ? State::empty : State::closing;
}

std::vector<NativeWorkbenchDetailLayer> NativeWorkbenchDetailModel::layers(bool reduceMotion) const {
  const auto& path = visiblePath();
  const bool open = interactive();
  std::vector<NativeWorkbenchDetailLayer> result;
  result.reserve(path.size());
  for (std::size_t depth = 0; depth < path.size(); ++depth) {
    NativeWorkbenchDetailLayer layer;
    layer.depth = depth;
    layer.detail = path[depth];
    layer.id = nativeWorkbenchDetailLayerID(depth, path[depth]);
    layer.pageID = nativeWorkbenchDetailPageID(path[depth]);
    layer.top = depth + 1 == path.size();
    layer.interactive = layer.top && open;
    layer.opacity = layer.top ? 1 : 0;
    layer.offset = layer.top || reduceMotion ? 0 : lowerLayerOffset;
    result.push_back(std::move(layer));
  }
  return result;
}

bool NativeWorkbenchDetailModel::interactive() const { return !navigation_.detailPath().get().empty(); }

bool NativeWorkbenchDetailModel::headerEnabled() const { return !navigation_.detailBusy().get(); }

void NativeWorkbenchDetailModel::close() {
  if (navigation_.detailBusy().get()) return;
  navigation_.setDetailPath({});
}

void NativeWorkbenchDetailModel::backOneLevel() { navigation_.backDetail(); }

void NativeWorkbenchDetailModel::exitCommand() {
  if (navigation_.detailPath().get().size() >= 2) {
    navigation_.backDetail();
  } else if (!navigation_.detailBusy().get()) {
    navigation_.setDetailPath({});
  }
}

void NativeWorkbenchDetailModel::pathChanged(const std::vector<NativeWorkbenchDetail>& path) {
  // An empty stack keeps the last one drawn while the layer slides out.
  if (!path.empty()) retainedPath_ = path;
  if (onScreen_) restartFocus();
  changed();
}

void NativeWorkbenchDetailModel::restartFocus() {
  if (focus_) focus_.cancel();
  focus_ = spawnWhileAlive(main_, liveness_.token(), [this] { return moveFocus(); });
}

Task<void> NativeWorkbenchDetailModel::moveFocus() {
  auto alive = liveness_.token();
  const std::vector<NativeWorkbenchDetail> path = navigation_.detailPath().get();
  const std::int64_t generation = store_.detailReading().dataGeneration;
  if (path.empty()) {
    focusedReturnDepth_.reset();
    changed();
    co_return;
  }
  // One turn of the main executor, so the new layer is laid out before its
  // button takes the focus.
  try {
    co_await sleep(Clock::Duration::zero());
  } catch (const CancellationError&) {
    co_return;
  }
  const bool cancelled = co_await isCancelled();
  if (!alive || cancelled) co_return;
  const NativeDetailReading now = store_.detailReading();
  if (navigation_.detailPath().get() != path || now.dataGeneration != generation || !now.workspaceVisible ||
      navigation_.detailBusy().get()) {
    co_return;
  }
  focusedReturnDepth_ = path.size() - 1;
  ++focusRevision_;
  changed();
}

void NativeWorkbenchDetailModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    sync();
  });
}

void NativeWorkbenchDetailModel::sync() {
  const std::int64_t generation = store_.detailReading().dataGeneration;
  if (generation != dataGeneration_) {
    // A new data source: nothing of the old stack stays drawn.
    dataGeneration_ = generation;
    retainedPath_.clear();
    focusedReturnDepth_.reset();
  }
  changed();
}

void NativeWorkbenchDetailModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
