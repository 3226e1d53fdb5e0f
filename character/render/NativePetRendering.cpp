#include "character/render/NativePetRendering.h"

namespace kw {

NativePetRendering::~NativePetRendering() = default;

std::optional<std::string> NativePetRendering::rendererErrorCode() const { return std::nullopt; }

void NativePetRendering::modifyOnError(const std::function<void(ErrorCallback&)>& change) {
  ErrorCallback callback = onError();
  change(callback);
  setOnError(std::move(callback));
}

void NativePetRendering::modifyOnFrame(const std::function<void(FrameCallback&)>& change) {
  FrameCallback callback = onFrame();
  change(callback);
  setOnFrame(std::move(callback));
}

NativePetRendering::BodyEventCallback NativePetRendering::onBodyEvent() const { return {}; }
void NativePetRendering::setOnBodyEvent(BodyEventCallback) {}

void NativePetRendering::modifyOnBodyEvent(const std::function<void(BodyEventCallback&)>& change) {
  BodyEventCallback callback = onBodyEvent();
  change(callback);
  setOnBodyEvent(std::move(callback));
}

std::optional<std::pair<std::string, std::string>> NativePetRendering::bodyEventContext() const { return std::nullopt; }

void NativePetRendering::setRelationshipStyle(const std::optional<std::string>&) {}
void NativePetRendering::setWeatherScore(std::optional<double>) {}
std::optional<double> NativePetRendering::speechPlanGap() const { return std::nullopt; }
void NativePetRendering::planSpeech(const std::vector<kw::NativePetSpeechSegment>&, double, std::optional<double>) {}
void NativePetRendering::cancelSpeech() {}
void NativePetRendering::playBeat(const std::string&) {}
void NativePetRendering::receiveExpression(const kw::NativePetExpressionInput&) {}
void NativePetRendering::setSurroundings(bool, double, int, std::optional<NativePoint>) {}
void NativePetRendering::setThinking(bool) {}
void NativePetRendering::setDragging(bool) {}
void NativePetRendering::setPlacement(const std::optional<std::string>&) {}
void NativePetRendering::setCoaxTurn(std::optional<double>) {}

}  // namespace kw
