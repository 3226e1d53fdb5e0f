#include "selfcheck/NativePerformanceObservation.h"

#include <algorithm>
#include <utility>

#include "services/ProcessMetrics.h"
#include "services/SharedEngineProcess.h"
#include "support/async/Sleep.h"
#include "support/async/Task.h"

namespace kw {

namespace {

constexpr int kCapacity = 4096;

class SystemProcessTree final : public NativeProcessTree {
 public:
  std::vector<std::int32_t> runningGuardians() override {
    std::vector<std::int32_t> roots;
    for (const auto& owner : SharedEngineProcess::liveOwners()) {
      if (owner->isRunning()) roots.push_back(owner->processIdentifier());
    }
    return roots;
  }
  std::vector<std::int32_t> ownedGuardians() override {
    std::vector<std::int32_t> guardians;
    for (const auto& owner : SharedEngineProcess::liveOwners()) guardians.push_back(owner->processIdentifier());
    return guardians;
  }
  int list(const std::int32_t* roots, int rootCount, std::int32_t* output, int capacity, int* count) override {
    return KWOwnedProcessIDs(roots, rootCount, output, capacity, count);
  }
  int read(std::int32_t pid, KWProcessMetrics& metrics) override { return KWReadProcessMetrics(pid, &metrics); }
};

JSONValue::Object entryOf(const KWProcessMetrics& record) {
  // Tick counts travel as text: a reader that holds numbers as doubles
  // would round them.
  return {
      {"pid", JSONValue(static_cast<std::int64_t>(record.pid))},
      {"parentPid", JSONValue(static_cast<std::int64_t>(record.parentPid))},
      {"pgid", JSONValue(static_cast<std::int64_t>(record.pgid))},
      {"startMachTicks", JSONValue(std::to_string(record.startTicks))},
      {"userMachTicks", JSONValue(std::to_string(record.userTicks))},
      {"systemMachTicks", JSONValue(std::to_string(record.systemTicks))},
      {"cpuMs", JSONValue(record.cpuMs)},
      {"residentBytes", JSONValue(static_cast<std::int64_t>(record.residentBytes))},
      {"physicalFootprintBytes", JSONValue(static_cast<std::int64_t>(record.physicalFootprintBytes))},
      {"lifetimePeakPhysicalFootprintBytes", JSONValue(static_cast<std::int64_t>(record.lifetimePeakPhysicalFootprintBytes))},
      {"timebaseNumer", JSONValue(static_cast<std::int64_t>(record.nanosecondsPerTickNumerator))},
      {"timebaseDenom", JSONValue(static_cast<std::int64_t>(record.nanosecondsPerTickDenominator))},
  };
}

std::int32_t pidOf(const JSONValue::Object& entry) {
  const auto found = entry.find("pid");
  if (found == entry.end()) return 0;
  const auto number = found->second.number();
  if (!number || *number != static_cast<double>(static_cast<std::int32_t>(*number))) return 0;
  return static_cast<std::int32_t>(*number);
}

}  // namespace

std::unique_ptr<NativeProcessTree> NativeProcessTree::system() { return std::make_unique<SystemProcessTree>(); }

NativePerformanceObservation::NativePerformanceObservation(Executor& main, std::unique_ptr<NativeProcessTree> tree)
    : main_(main), tree_(std::move(tree)), buffer_(kCapacity, 0) {}

NativePerformanceObservation::~NativePerformanceObservation() {
  if (task_) task_->cancel();
}

void NativePerformanceObservation::start() {
  if (task_) return;
  auto loop = [](NativePerformanceObservation* self, LivenessToken alive) -> Task<void> {
    for (;;) {
      if (!alive) co_return;
      self->sample();
      co_await sleep(cadence);
    }
  };
  task_ = spawn(main_, loop(this, liveness_.token()));
}

void NativePerformanceObservation::sample() {
  const std::vector<std::int32_t> roots = tree_->runningGuardians();
  std::fill(buffer_.begin(), buffer_.end(), 0);
  int count = 0;
  if (tree_->list(roots.data(), static_cast<int>(roots.size()), buffer_.data(), kCapacity, &count) != 0) {
    missedSamples_ += 1;
  }
  count = std::clamp(count, 0, kCapacity);
  std::uint64_t resident = 0;
  std::uint64_t footprint = 0;
  for (int index = 0; index < count; ++index) {
    KWProcessMetrics record{};
    if (tree_->read(buffer_[index], record) != 0) {
      // Ended between the listing and the read, most likely.
      missedSamples_ += 1;
      continue;
    }
    processes_[std::to_string(record.pid) + ":" + std::to_string(record.startTicks)] = entryOf(record);
    resident += record.residentBytes;
    footprint += record.physicalFootprintBytes;
  }
  residentPeak_ = std::max(residentPeak_, resident);
  footprintPeak_ = std::max(footprintPeak_, footprint);
  sampleCount_ += 1;
}

JSONValue::Object NativePerformanceObservation::finish() {
  if (task_) {
    task_->cancel();
    task_.reset();
  }
  sample();
  double cpu = 0;
  std::vector<JSONValue::Object> entries;
  for (const auto& [key, entry] : processes_) {
    if (const auto found = entry.find("cpuMs"); found != entry.end() && found->second.isNumber()) {
      cpu += *found->second.number();
    }
    entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const JSONValue::Object& a, const JSONValue::Object& b) { return pidOf(a) < pidOf(b); });
  JSONValue::Array processes;
  for (auto& entry : entries) processes.emplace_back(std::move(entry));
  return {
      {"source", JSONValue("linux_proc_stat")},
      {"sampleCount", JSONValue(static_cast<std::int64_t>(sampleCount_))},
      {"sampleCadenceMs", JSONValue(static_cast<std::int64_t>(cadence.count()))},
      {"missedSamples", JSONValue(static_cast<std::int64_t>(missedSamples_))},
      {"cpuCoverage", JSONValue("observed-live-processes; final exit and between-sample processes may be missed")},
      {"sampledOwnedProcessCount", JSONValue(static_cast<std::int64_t>(processes_.size()))},
      {"observedCpuMs", JSONValue(cpu)},
      {"sampledResidentPeakBytes", JSONValue(static_cast<std::int64_t>(residentPeak_))},
      {"sampledPhysicalFootprintPeakBytes", JSONValue(static_cast<std::int64_t>(footprintPeak_))},
      {"processes", JSONValue(std::move(processes))},
      {"gpu", JSONValue(JSONValue::Object{{"measured", JSONValue(false)}})},
      {"memoryDefinition",
       JSONValue("simultaneous sampled RSS/physical footprint; not Windows commit or unified GPU memory")},
  };
}

void NativePerformanceObservation::reportPage(const std::string& page, JSONValue contents) {
  pages_[page] = std::move(contents);
}

void NativePerformanceObservation::registerControl(const std::string& name,
                                                   std::shared_ptr<NativePerformanceControl> control) {
  controls_[name] = std::move(control);
}

const JSONValue* NativePerformanceObservation::page(const std::string& name) const {
  const auto found = pages_.find(name);
  return found == pages_.end() ? nullptr : &found->second;
}

std::shared_ptr<NativePerformanceControl> NativePerformanceObservation::control(const std::string& name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

}  // namespace kw
