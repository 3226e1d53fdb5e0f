#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/NativePresenceUpdate.h"
#include "store/NativeStore.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/CaughtError.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"

// The work loop keeps a bound profile present on the backend: round after
// round it reads this machine's state through the device-call handler,
// fetches and reports presence, runs the page reads the backend queued and
// polls the ambient deliveries. In sessions that observe presence a second
// task samples the user's idle time every second.
//
// Both tasks run on the main executor and test, after every wait, that the
// loop is still the current one (same session, still connected, same
// epoch); whatever a newer loop or a reset changed meanwhile wins.

namespace kw {

namespace {

const std::set<std::string>& authorityCodes() {
  static const std::set<std::string> codes{"unauthorized", "session_invalid", "device_revoked", "generation_mismatch",
                                           "binding_mismatch"};
  return codes;
}

// The "systemIdleSec" of a device.system answer, when it is usable.
std::optional<double> idleSeconds(const JSONValue& facts) {
  const JSONValue* value = facts.find("systemIdleSec");
  const std::optional<double> seconds = value ? value->number() : std::nullopt;
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
  return seconds;
}

std::optional<std::string> authorityCode(const std::exception_ptr& error) {
  const std::optional<BackendFailure> failure = caughtAs<BackendFailure>(error);
  if (failure && authorityCodes().contains(failure->code())) return failure->code();
  return std::nullopt;
}

const char* flag(bool value) { return value ? "true" : "false"; }

JSONValue::Object readParameters(const BackendDeviceReadTask& task) {
  return JSONValue::Object{{"url", JSONValue(task.url)}, {"mode", JSONValue(task.mode)}};
}

// The outcome of a page read; a member the answer lacks is null. The status
// word is the one the backend's outcome check accepts.
JSONValue readOutcome(const JSONValue& answer) {
  const auto member = [&](std::string_view key) {
    const JSONValue* value = answer.find(key);
    return value ? *value : JSONValue();
  };
  return JSONValue::object(
      {{"status", JSONValue("complete")}, {"finalUrl", member("finalUrl")}, {"html", member("html")}});
}

}  // namespace

// What the loop and its local idle task share: plain main-executor values.
struct NativeStore::WorkLoop {
  // The most recent presence document the backend answered.
  JSONValue lastPresence;
  // The latest idle sample of the local idle task; emptied at the start of
  // each of its passes.
  std::optional<double> localIdle;
};

void NativeStore::startDeviceReads(Session session) {
  KW_CHECK_SEQUENCE(sequence_);
  if (deviceReadTask) deviceReadTask->cancel();
  resetWorkPolling();
  if (localPresenceTask) {
    localPresenceTask->cancel();
    localPresenceTask.reset();
  }
  if (!session) return;
  const bool hasPresence = session->capabilities().contains("presence");
  const bool hasObservation = session->capabilities().contains("presence.observation");
  if (!hasPresence && !hasObservation) return;
  devicePresenceEpoch = makeUUID();
  deviceReadTask = spawn(
      executor(), runWorkLoop(life_.token(), std::move(session), devicePresenceEpoch, hasPresence, hasObservation));
}

void NativeStore::resetWorkPolling() {
  KW_CHECK_SEQUENCE(sequence_);
  pollRevision += 1;
  fastPollingUntil = executor().clock().uptimeSeconds() + 8;
  devicePollInterval = 1.0;
  deliveryPollInterval = 1.0;
  devicePollAt = 0;
  deliveryPollAt = 0;
  presencePollAt = 0;
}

double NativeStore::nextPollInterval(double previous, bool hadWork) const {
  if (conversing()) return 1;
  if (executor().clock().uptimeSeconds() < fastPollingUntil || hadWork) return 1;
  if (previous < 1) return 2;
  return std::min(2 * previous, 8.0);
}

bool NativeStore::presenceAvailable(const std::optional<JSONValue>& windowState,
                                    const NativeAmbientDelivery* player) const {
  const JSONValue* available = windowState ? windowState->find("brannockAvailable") : nullptr;
  if (!available || *available != JSONValue(true)) return false;
  if (quietNow() || *isBusy || *recording) return false;
  // Speech of the delivery playing now is the character's own.
  if (!speechText->empty() && !(player && player->playing())) return false;
  if (captureSuspended) return false;
  return onboardingState->has_value() && (*onboardingState)->completedAt.has_value();
}

std::shared_ptr<NativeDeviceReadRunner> NativeStore::makeDeviceReadRunner(const Session& session) {
  if (!environment_.helpers.deviceReadRunner) return nullptr;
  auto token = life_.token();
  NativeDeviceReadRunner::Operations operations;
  operations.fetch = [session] { return session->deviceReads(); };
  operations.submit = [session](BackendDeviceReadTask task, JSONValue outcome) {
    return session->completeDeviceRead(std::move(task), std::move(outcome));
  };
  operations.read = [this, token, session](BackendDeviceReadTask task) -> Task<JSONValue> {
    if (!token || backendSession != session || !*isConnected || captureSuspended || !onDeviceCall) {
      throw BackendFailure("device_unavailable");
    }
    auto call = onDeviceCall;
    Params parameters = readParameters(task);
    const JSONValue answer = co_await call(command::browserRead, std::move(parameters));
    co_return readOutcome(answer);
  };
  return environment_.helpers.deviceReadRunner(session, captureDirectory() / "device", std::move(operations));
}

void NativeStore::publishPresence(const JSONValue& presence, std::optional<double> idle, bool received, bool localInput,
                                  bool suspended) {
  KW_CHECK_SEQUENCE(sequence_);
  const Clock& clock = executor().clock();
  if (conversing()) conversationHeldUntil = clock.wallNow() + std::chrono::seconds(5);
  const bool wasAway = userAway();
  const JSONValue previous = *brannockPresence;
  if (received) {
    const JSONValue* member = presence.find("brannockPresence");
    JSONValue next = member ? *member : JSONValue();
    if (next != *brannockPresence) brannockPresence.set(std::move(next));
    localPresenceWake = false;
  }
  if (localInput && !brannockOnStage()) localPresenceWake = true;
  if (const JSONValue* user = presence.find("userPresence"); user && user->isString()) {
    observedUserPresence = *user->string();
  }
  if (const JSONValue* threshold = presence.find("idleThresholdSec"); threshold && threshold->isNumber()) {
    presenceIdleThreshold = threshold->number();
  }
  if (idle && presenceIdleThreshold) {
    localUserActive = !suspended && *idle < *presenceIdleThreshold;
    if (!localUserActive) localPresenceWake = false;
  }
  const bool away = userAway();
  if (away != wasAway && onCharacterChanged) {
    const JSONValue* character = snapshot->find("character");
    onCharacterChanged(character ? *character : JSONValue());
  }
  if ((away != wasAway || *brannockPresence != previous) && onBrannockPresenceChanged) onBrannockPresenceChanged();
  if (!received) return;
  const JSONValue* reaction = presence.find("reaction");
  const JSONValue* id = reaction ? reaction->find("id") : nullptr;
  const JSONValue* kind = reaction ? reaction->find("kind") : nullptr;
  if (!id || !id->isString() || !kind || !kind->isString()) return;
  // Each reaction plays once for the life of the program.
  if (seenCharacterReactionIDs.insert(*id->string()).second && onCharacterReaction)
    onCharacterReaction(*kind->string());
}

Task<void> NativeStore::runWorkLoop(LivenessToken alive, Session session, std::string epoch, bool hasPresence,
                                    bool hasObservation) {
  if (!alive) co_return;
  const bool suspended = captureSuspended;
  const Clock& clock = executor().clock();
  auto current = [&](bool cancelled) {
    return !cancelled && alive && backendSession == session && *isConnected && devicePresenceEpoch == epoch;
  };

  // Set-up.
  JSONValue capabilities;
  if (!suspended && onDeviceCall) {
    std::exception_ptr failure;
    try {
      auto call = onDeviceCall;
      capabilities = co_await call(command::deviceCapabilities, Params{});
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!current(co_await isCancelled())) co_return;
      // Without the machine's methods the loop runs without page reads.
      showError(failure, "device_reads.capabilities");
    }
  }
  if (!current(co_await isCancelled())) co_return;

  bool readsPages = false;
  if (const JSONValue* methods = capabilities.find("methods"); methods && methods->isArray()) {
    for (const JSONValue& method : *methods->array()) {
      readsPages = readsPages || method == JSONValue(command::browserRead);
    }
  }
  std::shared_ptr<NativeDeviceReadRunner> runner;
  std::shared_ptr<NativeAmbientDelivery> player;
  {
    std::exception_ptr failure;
    try {
      if (hasPresence && readsPages) runner = makeDeviceReadRunner(session);
      deviceReadRunner = runner;
      // A build without the ambient player runs the loop without deliveries.
      if (hasPresence && !suspended && environment_.helpers.ambientDelivery) {
        requireAmbientDelivery(session);
        player = ambientDelivery;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (current(co_await isCancelled())) showError(failure, "device_reads.loop");
      co_return;
    }
  }

  auto loop = std::make_shared<WorkLoop>();
  if (!suspended && hasObservation) {
    localPresenceTask = spawn(executor(), runLocalIdle(alive, session, epoch, loop));
  }

  std::int64_t round = 0;
  std::string lastSignature;
  bool firstSample = true;
  double previousIdle = 0;
  std::int64_t idleReturns = 0;
  // A failure that persists is recorded once, not every second: the code
  // of the last one recorded, forgotten by a round that succeeds.
  std::optional<std::string> recordedCode;
  // Since when the rounds wait for a local idle sample that has not come.
  std::optional<double> waitingSince;

  for (;;) {
    if (!current(co_await isCancelled())) co_return;
    std::exception_ptr failure;
    bool restart = false;
    try {
      // 1. The window state.
      std::optional<JSONValue> windowState;
      if (!suspended && onDeviceCall) {
        auto call = onDeviceCall;
        windowState = co_await call(command::windowState, Params{});
      }
      if (!current(co_await isCancelled())) co_return;

      // 3. The idle seconds of this round. A local sampler that yields
      // nothing for two seconds (its device call failing, say) would hold
      // the rounds back forever; the round then reads the facts itself.
      bool readsSystem = suspended || !hasObservation;
      std::optional<double> idle;
      if (!readsSystem) {
        if (loop->localIdle) {
          idle = loop->localIdle;
          waitingSince.reset();
        } else {
          const double now = clock.uptimeSeconds();
          if (!waitingSince) waitingSince = now;
          readsSystem = now - *waitingSince >= 2;
        }
      }
      bool nextFirstSample = firstSample;
      double nextPreviousIdle = previousIdle;
      std::int64_t nextIdleReturns = idleReturns;
      if (readsSystem) {
        if (!onDeviceCall) throw BackendFailure("local_system_facts_unavailable");
        auto call = onDeviceCall;
        const JSONValue facts = co_await call(command::deviceSystem, Params{});
        if (!current(co_await isCancelled())) co_return;
        idle = idleSeconds(facts);
        if (!idle) throw BackendFailure("local_system_facts_unavailable");
        // The user came back after a minute or more away from the machine.
        if (!firstSample && previousIdle >= 60 && *idle < previousIdle) nextIdleReturns += 1;
        if (captureSampler) captureSampler->observeIdle(wallMilliseconds(), *idle, false);
        nextFirstSample = false;
        nextPreviousIdle = *idle;
      } else if (!idle) {
        co_await sleep(std::chrono::milliseconds(10));
        restart = true;
      }

      if (!restart) {
        // 4. Publish the sample.
        publishPresence(loop->lastPresence, idle, false, false, suspended);

        // 5. The scheduled presence fetch.
        if (clock.uptimeSeconds() >= presencePollAt) {
          const std::int64_t revision = pollRevision;
          JSONValue answer = co_await session->presence();
          loop->lastPresence = answer;
          if (!current(co_await isCancelled())) co_return;
          if (pollRevision == revision) presencePollAt = clock.uptimeSeconds() + (hasPollingWindow() ? 2 : 8);
          publishPresence(answer, idle, true, false, suspended);
        }

        // 6. Availability and the report signature.
        const bool available = presenceAvailable(windowState, player.get());
        const bool canPlay = available && !userAway() && !brannockOnStage();
        const auto shown = [&](const std::string& surface) {
          auto found = surfaceVisibility.find(surface);
          return found != surfaceVisibility.end() && found->second;
        };
        const std::string role = shown("pet") ? "pet" : "workspace";
        std::string signature = role + flag(shown(role)) + flag(shown("workspace")) + flag(available);
        if (hasObservation) signature += flag(localUserActive);
        signature += writeJSON(JSONValue(explicitAt.value_or(0))) + std::to_string(nextIdleReturns);

        // 7. The presence report.
        if (round % 30 == 0 || signature != lastSignature) {
          const JSONValue document = co_await session->presence();
          loop->lastPresence = document;
          if (!current(co_await isCancelled())) co_return;
          // The local sampler's value, unless this round read its own.
          const std::optional<double> reported = readsSystem ? idle : loop->localIdle;
          if (!reported) {
            restart = true;
          } else {
            const JSONValue* revisionValue = document.find("revision");
            const std::optional<double> revisionNumber = revisionValue ? revisionValue->number() : std::nullopt;
            const std::optional<std::int64_t> revision = revisionNumber ? exactInt64(*revisionNumber) : std::nullopt;
            if (!revision) throw BackendFailure("invalid_presence");
            NativePresenceUpdate update;
            update.revision = *revision;
            update.surfaceRole = role;
            update.visible = shown(role);
            update.available = available;
            update.systemIdleSec = *reported;
            update.browserReadAvailable = runner != nullptr;
            if (hasObservation) update.deviceBlocked = suspended;
            update.explicitAt = explicitAt;
            const JSONValue answer = co_await session->updatePresence(update);
            loop->lastPresence = answer;
            if (!current(co_await isCancelled())) co_return;
            publishPresence(answer, reported, true, false, suspended);
            lastSignature = signature;
          }
        }

        // 9. Device work; a suspended loop ends after its one round.
        if (!restart && !suspended && !captureSuspended) {
          if (player && !canPlay) player->cancelPlayback();
          if (runner && clock.uptimeSeconds() >= devicePollAt) {
            const std::int64_t revision = pollRevision;
            co_await runner->poll();
            if (!current(co_await isCancelled())) co_return;
            // A reset during the poll made the next one due at once; keep it.
            if (pollRevision == revision) {
              devicePollInterval = nextPollInterval(devicePollInterval, runner->pollHadWork());
              devicePollAt = clock.uptimeSeconds() + devicePollInterval;
            }
          }
          if (player && clock.uptimeSeconds() >= deliveryPollAt) {
            const std::int64_t revision = pollRevision;
            co_await player->poll(canPlay);
            if (!current(co_await isCancelled())) co_return;
            if (pollRevision == revision) {
              deliveryPollInterval = nextPollInterval(deliveryPollInterval, player->pollHadWork());
              // While quiet, deliveries are looked at at least every 3 s so
              // that the end of quiet is noticed soon.
              const double wait = quietNow() ? std::min(deliveryPollInterval, 3.0) : deliveryPollInterval;
              deliveryPollAt = clock.uptimeSeconds() + wait;
            }
            publishAmbientAttention(*player);
          }
        }
        if (!restart) {
          firstSample = nextFirstSample;
          previousIdle = nextPreviousIdle;
          idleReturns = nextIdleReturns;
          recordedCode.reset();
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (restart) continue;
    if (failure) {
      if (!current(co_await isCancelled())) co_return;
      if (const std::optional<std::string> code = authorityCode(failure)) {
        if (captureSampler) captureSampler->stop();
        isConnected.set(false);
        pendingErrorContext = std::make_pair(*code, std::string("device_reads.authority"));
        setError(*code);
        co_return;
      }
      const std::string code = failureCode(failure);
      if (code != recordedCode) {
        showError(failure, "device_reads.presence");
        recordedCode = code;
      }
    }
    if (suspended) co_return;
    round += 1;
    std::exception_ptr sleepFailure;
    try {
      co_await sleep(std::chrono::seconds(1));
    } catch (...) {
      sleepFailure = std::current_exception();
    }
    if (sleepFailure) {
      if (current(co_await isCancelled())) showError(sleepFailure, "device_reads.loop");
      co_return;
    }
  }
}

Task<void> NativeStore::runLocalIdle(LivenessToken alive, Session session, std::string epoch,
                                     std::shared_ptr<WorkLoop> loop) {
  auto current = [&](bool cancelled) {
    return !cancelled && alive && backendSession == session && *isConnected && devicePresenceEpoch == epoch;
  };
  // As in the rounds: a failure that persists is recorded once.
  std::optional<std::string> recordedCode;
  auto record = [&](const std::exception_ptr& failure) {
    const std::string code = failureCode(failure);
    if (code == recordedCode) return;
    showError(failure, "device_reads.local_idle");
    recordedCode = code;
  };
  for (;;) {
    if (!current(co_await isCancelled()) || captureSuspended) co_return;
    const std::optional<double> previous = std::exchange(loop->localIdle, std::nullopt);
    if (onDeviceCall) {
      std::exception_ptr failure;
      JSONValue facts;
      try {
        auto call = onDeviceCall;
        facts = co_await call(command::deviceSystem, Params{});
      } catch (...) {
        failure = std::current_exception();
      }
      const bool cancelled = co_await isCancelled();
      if (failure) {
        if (current(cancelled)) record(failure);
      } else {
        if (!current(cancelled) || captureSuspended) co_return;
        if (const std::optional<double> idle = idleSeconds(facts)) {
          const bool localInput = previous && (*idle < 1 || *idle < *previous);
          std::exception_ptr handOver;
          try {
            if (captureSampler) captureSampler->observeIdle(wallMilliseconds(), *idle, false);
          } catch (...) {
            handOver = std::current_exception();
          }
          if (handOver) {
            record(handOver);
          } else {
            loop->localIdle = idle;
            recordedCode.reset();
            publishPresence(loop->lastPresence, idle, false, localInput, false);
          }
        }
      }
    }
    std::exception_ptr sleepFailure;
    try {
      co_await sleep(std::chrono::seconds(1));
    } catch (...) {
      sleepFailure = std::current_exception();
    }
    if (sleepFailure) co_return;
  }
}

}  // namespace kw
