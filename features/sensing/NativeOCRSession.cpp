#include "features/sensing/NativeOCRSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/async/Cancellation.h"
#include "support/async/CancellationCheck.h"
#include "support/async/CancellationError.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace {

using kw::JSONValue;
using kw::isCancellation;

// What the time-out puts into a job's result: the only failure that counts
// as a time-out rather than an error.
struct NativeOCRFailure : std::exception {
  const char* what() const noexcept override { return "timeout"; }
};

std::string descriptionFor(const std::string& code) {
  if (code == "system_ocr_timeout") return kw::L("系统文字识别未在时限内完成，本次未记录，请稍后重试。");
  if (code == "system_ocr_pending") return kw::L("上次文字识别尚未结束，请稍后重试。");
  if (code == "system_ocr_cooldown") return kw::L("系统文字识别正在等待重试，请稍后再试。");
  return kw::L("系统文字识别暂不可用，本次未记录，请稍后重试。");
}

std::string unavailableCode(const std::string& reason) {
  if (reason == "native_timeout") return "system_ocr_timeout";
  if (reason == "native_pending") return "system_ocr_pending";
  if (reason == "native_cooldown") return "system_ocr_cooldown";
  return "system_ocr_unavailable";
}

bool isTimeout(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const NativeOCRFailure&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; });
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw kw::NativeError("invalid-ocr-image");
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw kw::NativeError("invalid-ocr-image");
  return bytes;
}

}  // namespace

NativeOCRUnavailable::NativeOCRUnavailable(std::string code)
    : code_(std::move(code)), description_(descriptionFor(code_)) {}

// What the job's worker reaches after the session may have gone.
struct NativeOCRSession::Shared {
  std::shared_ptr<NativeOCRJob> current;
};

NativeOCRSession::NativeOCRSession(kw::Executor& main, JobFactory createJob, kw::Executor* workers)
    : main_(main),
      workers_(workers ? workers : &kw::ThreadPoolExecutor::shared()),
      shared_(std::make_shared<Shared>()),
      createJob_(std::move(createJob)) {}

NativeOCRSession::~NativeOCRSession() = default;

void NativeOCRSession::cancelCurrent() {
  // The job stays current until its worker is done with it.
  if (shared_->current) shared_->current->cancel();
}

kw::Task<std::string> NativeOCRSession::recognize(std::string data, double timeout, Fallback fallback,
                                                  std::shared_ptr<const NativeImage> pixels,
                                                  std::vector<NativePixelRect> ownWindows) {
  co_await kw::checkCancellation();
  const kw::SHA256Digest digest = kw::sha256(data);
  if (last_) {
    // The same pixels give the same text: the PNG writer is deterministic.
    const bool same = last_->digest == digest || (pixels && last_->pixels &&
                                                  nativeOCRSameText(last_->pixels->view(), pixels->view(), ownWindows));
    if (same) {
      lastProvider_ = last_->provider;
      co_return last_->text;
    }
  }
  auto load = [data = std::move(data)] { return data; };
  auto recognizing = recognizeLoaded(std::move(load), timeout, std::move(fallback), digest, std::move(pixels));
  co_return co_await recognizing;
}

kw::Task<std::string> NativeOCRSession::recognize(std::filesystem::path image, double timeout, Fallback fallback) {
  auto load = [image = std::move(image)] { return readFile(image); };
  auto recognizing = recognizeLoaded(std::move(load), timeout, std::move(fallback), std::nullopt, nullptr);
  co_return co_await recognizing;
}

kw::Task<std::string> NativeOCRSession::recognizeLoaded(std::function<std::string()> load, double timeout,
                                                        Fallback fallback, std::optional<kw::SHA256Digest> digest,
                                                        std::shared_ptr<const NativeImage> pixels) {
  co_await kw::checkCancellation();
  std::optional<std::string> reason;
  if (shared_->current) {
    reason = "native_pending";
  } else if (main_.now() < retryAfter_) {
    reason = "native_cooldown";
  }

  if (!reason) {
    std::exception_ptr failure;
    std::shared_ptr<NativeOCRJob> job;
    try {
      const std::string bytes = load();
      if (!createJob_) throw kw::NativeError("invalid-ocr-image");
      job = createJob_(bytes);
      if (!job) throw kw::NativeError("invalid-ocr-image");
    } catch (...) {
      failure = std::current_exception();
    }

    if (job) {
      shared_->current = job;
      const auto result = job->result();
      workers_->post([job, result, shared = shared_, main = &main_] {
        if (!result->finished()) job->perform();
        // The session lives on the main executor, which outlives it.
        main->post([job, shared] {
          if (shared->current == job) shared->current.reset();
        });
      });
      const auto limit = std::chrono::duration_cast<kw::Clock::Duration>(
          std::chrono::duration<double>(std::max(timeout, 0.000001)));
      const auto timer = main_.postAfter(std::max(limit, kw::Clock::Duration(1)), [result] {
        result->finish(std::make_exception_ptr(NativeOCRFailure()));
      });
      JSONValue answer;
      try {
        auto waiting = result->wait([job]() -> NativeOCRJob::Result::Outcome {
          job->cancel();
          return std::make_exception_ptr(kw::CancellationError());
        });
        answer = co_await waiting;
      } catch (...) {
        failure = std::current_exception();
      }
      main_.cancelTimer(timer);
      if (!failure) {
        std::string text;
        if (const auto* members = answer.object()) {
          const auto found = members->find("fullText");
          if (found != members->end() && found->second.string()) text = *found->second.string();
        }
        if (co_await kw::isCancelled()) throw kw::CancellationError();
        if (!blank(text)) {
          lastProvider_ = jobEngine;
          lastReason_.reset();
          report("ocr.recognized", jobEngine, std::nullopt);
          remember(digest, std::move(pixels), text);
          co_return text;
        }
        reason = "native_empty";
      }
    }
    if (failure) {
      if (co_await kw::isCancelled() || isCancellation(failure)) throw kw::CancellationError();
      retryAfter_ = main_.now() + std::chrono::duration_cast<kw::Clock::Duration>(
                                      std::chrono::duration<double>(coolDownSeconds));
      reason = isTimeout(failure) ? "native_timeout" : "native_error";
    }
  }

  if (co_await kw::isCancelled()) throw kw::CancellationError();
  lastReason_ = reason;
  if (!fallback) {
    report("ocr.failed", jobEngine, reason);
    throw NativeOCRUnavailable(unavailableCode(*reason));
  }
  std::string text;
  std::exception_ptr failure;
  try {
    auto falling = fallback();
    text = co_await falling;
  } catch (...) {
    failure = std::current_exception();
  }
  const bool cancelled = co_await kw::isCancelled();
  if (cancelled || (failure && isCancellation(failure))) throw kw::CancellationError();
  if (failure) {
    report("ocr.failed", fallbackEngine, reason);
    std::rethrow_exception(failure);
  }
  lastProvider_ = fallbackEngine;
  report("ocr.recognized", fallbackEngine, reason);
  remember(digest, std::move(pixels), text);
  co_return text;
}

void NativeOCRSession::remember(std::optional<kw::SHA256Digest> digest, std::shared_ptr<const NativeImage> pixels,
                                const std::string& text) {
  if (!digest) return;
  last_ = Recognized{*digest, std::move(pixels), text, lastProvider_};
}

void NativeOCRSession::report(const char* event, const char* provider, const std::optional<std::string>& reason) {
  if (!onDiagnostic) return;
  JSONValue::Object record{{"event", event}, {"route", "activity"}, {"module", "ocr"}, {"engine", provider}};
  if (reason) record.emplace("reason", *reason);
  onDiagnostic(JSONValue(std::move(record)));
}

namespace {

// Changed pixels are gathered in cells of this size, so that changes a few
// pixels apart (the strokes of one digit) form one spot.
constexpr std::int64_t kCell = 4;
// A spot wider or taller than this may be a word.
constexpr std::int64_t kSpotSide = 32;
constexpr std::size_t kSpots = 16;
// The spots' boxes together: at most this part of the frame.
constexpr double kChangedShare = 0.005;

}  // namespace

bool nativeOCRSameText(const NativeImageView& recognized, const NativeImageView& frame,
                       const std::vector<NativePixelRect>& covered) {
  if (recognized.width != frame.width || recognized.height != frame.height || frame.width <= 0 ||
      frame.height <= 0) {
    return false;
  }
  const std::int64_t columns = (frame.width + kCell - 1) / kCell;
  const std::int64_t rows = (frame.height + kCell - 1) / kCell;
  const bool sameOrder = recognized.blueFirst == frame.blueFirst;
  std::vector<std::uint8_t> changed(static_cast<std::size_t>(columns * rows), 0);
  std::int64_t changedCells = 0;
  const double budget = kChangedShare * static_cast<double>(frame.width * frame.height);
  // Per row, the columns the covered rectangles hide: not compared.
  std::vector<std::pair<std::int64_t, std::int64_t>> hidden;
  for (std::int64_t y = 0; y < frame.height; ++y) {
    const std::uint8_t* a = recognized.pixel(0, y);
    const std::uint8_t* b = frame.pixel(0, y);
    if (sameOrder && std::memcmp(a, b, static_cast<std::size_t>(frame.width * 4)) == 0) continue;
    hidden.clear();
    for (const NativePixelRect& r : covered) {
      if (y >= r.y && y < r.y + r.height && r.width > 0) hidden.emplace_back(r.x, r.x + r.width);
    }
    std::sort(hidden.begin(), hidden.end());
    std::size_t next = 0;
    for (std::int64_t x = 0; x < frame.width; ++x) {
      while (next < hidden.size() && hidden[next].second <= x) ++next;
      if (next < hidden.size() && hidden[next].first <= x) {
        x = hidden[next].second - 1;
        continue;
      }
      const std::uint8_t* p = a + x * 4;
      const std::uint8_t* q = b + x * 4;
      const bool same = sameOrder ? (p[0] == q[0] && p[1] == q[1] && p[2] == q[2])
                                  : (p[0] == q[2] && p[1] == q[1] && p[2] == q[0]);
      if (same) continue;
      auto& cell = changed[static_cast<std::size_t>((y / kCell) * columns + x / kCell)];
      if (cell == 0) {
        cell = 1;
        // Every changed cell lies in some spot's box.
        if (static_cast<double>(++changedCells * kCell * kCell) > budget) return false;
      }
    }
  }
  if (changedCells == 0) return true;

  // The spots: changed cells joined with their eight neighbours.
  std::size_t spots = 0;
  double area = 0;
  std::vector<std::int64_t> stack;
  for (std::int64_t start = 0; start < columns * rows; ++start) {
    if (changed[static_cast<std::size_t>(start)] != 1) continue;
    if (++spots > kSpots) return false;
    std::int64_t left = start % columns, right = left, top = start / columns, bottom = top;
    changed[static_cast<std::size_t>(start)] = 2;
    stack.assign(1, start);
    while (!stack.empty()) {
      const std::int64_t at = stack.back();
      stack.pop_back();
      const std::int64_t cx = at % columns, cy = at / columns;
      left = std::min(left, cx);
      right = std::max(right, cx);
      top = std::min(top, cy);
      bottom = std::max(bottom, cy);
      if ((right - left + 1) * kCell > kSpotSide || (bottom - top + 1) * kCell > kSpotSide) return false;
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          const std::int64_t nx = cx + dx, ny = cy + dy;
          if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) continue;
          auto& next = changed[static_cast<std::size_t>(ny * columns + nx)];
          if (next != 1) continue;
          next = 2;
          stack.push_back(ny * columns + nx);
        }
      }
    }
    area += static_cast<double>((right - left + 1) * (bottom - top + 1) * kCell * kCell);
    if (area > budget) return false;
  }
  return true;
}
