// kelwick-surface-gallery [--language zh-CN|en-US|ja-JP] [--presentation DIR] OUTPUT-DIR
//
// Draws the character surface's views in their states under Qt's offscreen
// platform and writes one PNG each into OUTPUT-DIR: the character with its
// capsule, caption and badge, the speech bubble plain and with each of its
// attachments, the reply chips and the quick panel's states. The character
// comes from the presentation folder next to the program; without it the
// controls are drawn alone.
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "ui/pet/NativePetView.h"
#include "ui/surface/NativeQuickPanelController.h"
#include "ui/surface/NativeReplySuggestionsView.h"
#include "ui/surface/NativeSpeechBubble.h"
#include "ui/surface/PetContainer.h"
#include "ui/surface/SurfacePainting.h"

namespace {

using kw::BackendBondStage;
using kw::BackendCapabilityOffer;
using kw::MinimalRenderer;
using kw::NativeBubbleModel;
using kw::NativePetRendering;
using kw::NativePetView;
using kw::NativeQuickPanelAction;
using kw::NativeQuickPanelController;
using kw::NativeQuickPanelSetting;
using kw::NativeQuietState;
using kw::NativeRect;
using kw::NativeReplySuggestionsView;
using kw::NativeSpeechBubble;
using kw::PetContainer;
namespace SurfacePainting = kw::SurfacePainting;

const QColor desktop(0x6f, 0x7c, 0x8a);

class Gallery {
 public:
  explicit Gallery(std::filesystem::path output) : output_(std::move(output)) {}

  // Renders a widget over a desktop-coloured backdrop (a margin around it
  // shows the shadows) at twice the resolution.
  bool write(QWidget& widget, const std::string& name, int margin = 16) {
    widget.ensurePolished();
    if (widget.layout()) widget.layout()->activate();
    const QSize size = widget.size() + QSize(2 * margin, 2 * margin);
    // The views draw onto transparency (the character's view replaces what
    // is under it), and the result goes over the backdrop.
    QImage layer(size * 2, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(2);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    widget.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    painter.end();
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(desktop);
    painter.begin(&image);
    painter.drawImage(QPoint(0, 0), layer);
    painter.end();
    const auto path = output_ / (name + ".png");
    if (!image.save(QString::fromStdString(path.string()))) {
      std::fprintf(stderr, "kelwick-surface-gallery: could not write %s\n", path.c_str());
      return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
  }

 private:
  std::filesystem::path output_;
};

// The speech bubble in one state.
bool bubbleShot(Gallery& gallery, kw::Executor& executor, const std::string& name,
                const std::function<void(NativeBubbleModel&)>& setUp) {
  NativeBubbleModel model;
  kw::NativeLanguage language;
  language.apply(kw::NativeLocalization::language());
  setUp(model);
  NativeSpeechBubble bubble(model, executor, language);
  return gallery.write(bubble, name, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string language = "en-US";
  std::optional<std::filesystem::path> presentation;
  std::optional<std::filesystem::path> output;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::printf("usage: kelwick-surface-gallery [--language zh-CN|en-US|ja-JP] [--presentation DIR] OUTPUT-DIR\n");
      return 0;
    }
    if (argument == "--language" && i + 1 < argc) {
      language = argv[++i];
      continue;
    }
    if (argument == "--presentation" && i + 1 < argc) {
      presentation = std::filesystem::path(argv[++i]);
      continue;
    }
    if (argument.rfind("--", 0) == 0 || output) {
      std::fprintf(stderr, "kelwick-surface-gallery: unknown argument %s\n", argument.c_str());
      return 2;
    }
    output = argument;
  }
  if (!output) {
    std::fprintf(stderr,
                 "usage: kelwick-surface-gallery [--language zh-CN|en-US|ja-JP] [--presentation DIR] OUTPUT-DIR\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(*output, error);
  if (error) {
    std::fprintf(stderr, "kelwick-surface-gallery: %s: %s\n", output->c_str(), error.message().c_str());
    return 1;
  }

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  kw::NativeLocalization::setLanguage(language);
  SurfacePainting::setReduceMotionOverride(true);  // still pictures: no pulse, no slide
  kw::ManualExecutor executor;
  Gallery gallery(*output);
  bool ok = true;

  // ---- the character with its controls ----
  {
    MinimalRenderer standIn;
    standIn.frame = {75, 60, 200, 380};
    standIn.anchor = {175, 120};
    NativePetView::Options options;
    options.executor = &executor;
    options.externalFrameTimer = true;
    auto* petView = new NativePetView(
        {0, 0, 350, 510}, presentation.value_or(NativePetView::presentationBesideProgram(argv[0])), 1, options);
    NativePetRendering* renderer = &petView->renderer();
    if (petView->renderer().rendererError()) {
      std::fprintf(stderr, "kelwick-surface-gallery: the character did not load (%s); drawing without it\n",
                   petView->renderer().rendererStatus().c_str());
      delete petView;
      renderer = &standIn;
    } else {
    }
    PetContainer container(QRect(0, 0, 350, 510), *renderer, executor);
    container.show();
    QApplication::processEvents();
    if (renderer != &standIn) {
      // The character loads off the main thread; its result comes back
      // through the executor.
      executor.runUntil([&] { return petView->renderer().rendererStatus() != "loading"; }, std::chrono::seconds(20));
      petView->renderer().setVisible(true);
      for (int frame = 0; frame < 45; ++frame) {
        executor.runUntilIdle();
        petView->renderer().renderFrame(1.0f / 30, false);
      }
      if (petView->frameImage().isNull()) {
        std::fprintf(stderr, "kelwick-surface-gallery: the character drew nothing (%s)\n",
                     petView->renderer().rendererStatus().c_str());
      }
    }
    const NativeRect capsule = [&] {
      container.updateHover({175, 255}, true, 1);
      return container.controlsFrame();
    }();
    // Pointer on the typing button: the capsule, its caption and the badge.
    container.updateHover({capsule.x + 70, capsule.y + 22}, true, 1);
    container.positionAttentionBadge();
    container.attentionBadge->setAttentionVisible(true);
    ok &= gallery.write(container, "container-capsule-caption");
    // Recording with a hotkey: the stop symbol and the listening caption.
    container.configureHotkey(kw::parseJSON(R"({"voiceHotkeyEnabled": true})"), true);
    container.localize(true);
    container.updateHover({600, 600}, false, 5);
    ok &= gallery.write(container, "container-recording");
    container.localize(false);
    container.updateHover({capsule.x + 26, capsule.y + 22}, true, 6);
    ok &= gallery.write(container, "container-hotkey");
  }

  // ---- the speech bubble ----
  ok &= bubbleShot(gallery, executor, "bubble-plain", [](NativeBubbleModel& model) {
    model.setMainText(kw::L("你在忙什么，Brannock 现在只能听你说。要让我看看屏幕上的字吗？"));
  });
  ok &= bubbleShot(gallery, executor, "bubble-aside", [](NativeBubbleModel& model) {
    model.setMainText("Three meetings back to back. Drink some water first.");
    model.setAsideText("(I'll keep quiet until the last one ends.)");
  });
  ok &= bubbleShot(gallery, executor, "bubble-offer", [](NativeBubbleModel& model) {
    model.setMainText(kw::L("你在忙什么，Brannock 现在只能听你说。要让我看看屏幕上的字吗？"));
    model.setCapabilityOffer(BackendCapabilityOffer{"screen", "offer-1"});
  });
  ok &= bubbleShot(gallery, executor, "bubble-agent", [](NativeBubbleModel& model) {
    model.setMainText("Claude Code is waiting for your answer in the terminal.");
    model.setAgentHostApp("Terminal");
  });
  ok &= bubbleShot(gallery, executor, "bubble-bond", [](NativeBubbleModel& model) {
    model.setMainText("Huh. I suppose I don't mind you being around.");
    model.setBondStage(BackendBondStage{38.6, 41.2, "familiar"});
  });

  // ---- the reply chips ----
  {
    NativeReplySuggestionsView chips(executor);
    chips.configure({{"Sounds good", {}, {}}, {"Not right now", {}, {}}, {"Tell me more about it", {}, {}}},
                    QSizeF(320, 400));
    ok &= gallery.write(chips, "chips", 0);
  }

  // ---- the quick panel ----
  {
    NativeQuickPanelController panel([](NativeQuickPanelSetting, bool) {}, [](NativeQuickPanelAction) {});
    auto shot = [&](const std::string& name) { return gallery.write(*panel.popup(), name); };
    ok &= shot("quickpanel-initial");
    const auto recording =
        kw::parseJSON(R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2026-01-01"}})");
    const auto granted =
        kw::parseJSON(R"({"screen": {"granted": true}, "samplingScheduled": true, "captureCount": 4})");
    panel.update(recording, granted, true, std::nullopt, true, NativeQuietState{}, true);
    ok &= shot("quickpanel-recording");
    NativeQuietState manual;
    manual.manualUntil = std::chrono::system_clock::now() + std::chrono::hours(1);
    panel.update(recording, granted, true, std::string("Studio Mac"), false, manual, true);
    ok &= shot("quickpanel-quiet-staged");
    NativeQuietState automatic;
    automatic.automaticReasons = {"fullscreen"};
    panel.update(recording, granted, true, std::nullopt, false, automatic, true);
    ok &= shot("quickpanel-fullscreen-quiet");
    panel.update(recording, kw::parseJSON(R"({"screen": {"granted": false}})"), false, std::nullopt, false,
                 NativeQuietState{}, false);
    ok &= shot("quickpanel-needs-permission-disabled");
  }
  return ok ? 0 : 1;
}
