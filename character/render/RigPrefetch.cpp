#include "character/render/RigPrefetch.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "character/render/RigModelSettings.h"
#include "character/render/RigResources.h"
#include "support/async/ThreadPoolExecutor.h"

namespace kw::render {

namespace {

// Work handed to the worker pool that whoever needs its result first runs:
// a worker when one is free, else the thread that takes the result. So a
// taker never waits behind other work queued on the pool, and the pool's
// threads, all busy, can never hold a load back.
template <class T>
class Job {
 public:
  explicit Job(std::function<T()> work) : work_(std::move(work)) {}

  // Runs the work unless it has been started or dropped already.
  void run() {
    std::function<T()> work;
    {
      const std::lock_guard lock(mutex_);
      if (claimed_) return;
      claimed_ = true;
      work = std::move(work_);
    }
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      value_ = std::move(value);
      error_ = std::move(error);
      finished_ = true;
    }
    ended_.notify_all();
  }

  // The result, or the work's exception; runs the work here when nobody has
  // started it.
  T take() {
    run();
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return finished_; });
    if (error_) std::rethrow_exception(error_);
    return std::move(*value_);
  }

  // Drops the work when nobody has started it, else waits for its end.
  void settle() {
    std::function<T()> dropped;  // destroyed after the lock is let go
    std::unique_lock lock(mutex_);
    if (!claimed_) {
      claimed_ = true;
      finished_ = true;
      dropped = std::move(work_);
      return;
    }
    ended_.wait(lock, [this] { return finished_; });
  }

  // Hands the job to the pool; the pool's copy runs nothing once the job
  // has been taken or dropped.
  static void post(const std::shared_ptr<Job>& job) {
    ThreadPoolExecutor::shared().post([job] { job->run(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool claimed_ = false;
  bool finished_ = false;
  std::function<T()> work_;
  std::optional<T> value_;
  std::exception_ptr error_;
};

struct Prefetched {
  std::string bytes;  // the file as it was decoded
  RigTexture texture;
};

using PrefetchJob = Job<std::optional<Prefetched>>;

// The textures being decoded or waiting for their load, by file. Letting
// the registry go drops the prefetches not started and waits for the
// running ones, so no decoding outlives the program's static objects.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<PrefetchJob>> textures;

  ~Registry() {
    for (auto& [path, job] : textures) job->settle();
  }
};

Registry& registry() {
  static Registry shared;
  return shared;
}

RigTexture loadTexture(const std::string& directory, const std::string& name) {
  const std::string bytes = readModelResource(directory, name, kModelTextureBytes);
  if (std::optional<RigTexture> ready = takePrefetchedTexture(directory + name, bytes)) return std::move(*ready);
  return RigTexture::fromPng(bytes);
}

}  // namespace

void prefetchModelTextures(const std::string& settingsPath) {
  RigModelSettings settings;
  try {
    settings = RigModelSettings::parse(readModelFile(settingsPath, kModelSettingsBytes));
  } catch (const std::exception&) {
    return;  // the load reports it
  }
  const std::string directory = modelDirectory(settingsPath);
  Registry& shared = registry();
  const std::lock_guard lock(shared.mutex);
  for (const std::string& name : settings.textures) {
    const std::string path = directory + name;
    if (shared.textures.contains(path)) continue;
    auto job = std::make_shared<PrefetchJob>([directory, name]() -> std::optional<Prefetched> {
      try {
        std::string bytes = readModelResource(directory, name, kModelTextureBytes);
        RigTexture texture = RigTexture::fromPng(bytes);
        return Prefetched{std::move(bytes), std::move(texture)};
      } catch (const std::exception&) {
        return std::nullopt;  // the load reports it
      }
    });
    shared.textures.emplace(path, job);
    PrefetchJob::post(job);
  }
}

std::optional<RigTexture> takePrefetchedTexture(const std::string& path, std::string_view bytes) {
  std::shared_ptr<PrefetchJob> pending;
  {
    Registry& shared = registry();
    const std::lock_guard lock(shared.mutex);
    const auto found = shared.textures.find(path);
    if (found == shared.textures.end()) return std::nullopt;
    pending = std::move(found->second);
    shared.textures.erase(found);
  }
  std::optional<Prefetched> ready = pending->take();
  if (!ready || ready->bytes != bytes) return std::nullopt;
  return std::move(ready->texture);
}

struct TextureLoads::Load : Job<RigTexture> {
  using Job::Job;
};

TextureLoads::TextureLoads(const std::string& directory, const std::vector<std::string>& names) {
  loads_.reserve(names.size());
  for (std::size_t j = 0; j < names.size(); ++j) {
    auto load = std::make_shared<Load>([directory, name = names[j]] { return loadTexture(directory, name); });
    if (j > 0) Load::post(load);
    loads_.push_back(std::move(load));
  }
}

TextureLoads::~TextureLoads() {
  for (const auto& load : loads_) load->settle();
}

std::vector<RigTexture> TextureLoads::take() {
  std::vector<RigTexture> textures;
  textures.reserve(loads_.size());
  // The first was left for this thread: it runs here while the workers
  // decode the others.
  for (const auto& load : loads_) textures.push_back(load->take());
  return textures;
}

}  // namespace kw::render
